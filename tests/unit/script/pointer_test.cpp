// The pointer tracker: enter, leave and click of regions. The first group
// drives it one poll at a time from the test, against a main script thread
// that really runs; the second runs the tracking thread itself on a clock
// whose sleeps take no time, moving the pointer as a window reports it and
// waiting each time until everything the change caused has happened.
#include <array>
#include <cstring>
#include <future>
#include <thread>
#include <utility>

#include "harness.h"
#include "script/pointer_thread.h"
#include "script/regions.h"

namespace ostrel::test {
namespace {

// $1/$2 runs of A's enter/leave, $3/$4 of B's, $5 clicks of A, $6 clicks of
// B, $9 1 once the regions are in. A handler that is told to finish leaves
// at its next step (it has no layer changes to commit), so each does its
// work in its first instruction, which the tracker lets it begin.
constexpr const char* kHandlers = R"(
  enterA: AddVar $1, 1
    StopThread
  leaveA: AddVar $2, 1
    StopThread
  enterB: AddVar $3, 1
    StopThread
  leaveB: AddVar $4, 1
    StopThread
  clickA: AddVar $5, 1
    Jump idle
  clickB: AddVar $6, 1
    Jump idle
)";

class PointerTest : public ::testing::Test {
 protected:
  // Loads the regions (AddRegion lines) and starts the main script thread,
  // which adds them and halts.
  void Start(const std::string& regions, const std::string& extra = "") {
    h.Load(".vars 10\n" + regions + "SetVar $9, 1\nidle: Halt\n" + kHandlers + extra);
    h.engine.StartMainScriptThread();
    ASSERT_TRUE(WaitFor([&] { return h.Var(9) == 1; }));
  }
  void PollAt(int x, int y, int times = 1) {
    h.window.cursorX = x;
    h.window.cursorY = y;
    for (int i = 0; i < times; ++i) Tracker().Poll();
  }
  void PressAt(int x, int y) {
    h.app.ButtonPressed = 1;
    PollAt(x, y);
  }
  // The handlers started so far have all run to their end.
  bool Settled() { return Tracker().Record().running.load() == 0; }
  // The main script thread is back on its Halt with no click pending: a
  // click made so far has been carried out.
  bool OwnerSettled() { return h.AtHalt() && !h.engine.mainPC.HasRedirect(); }
  script::PointerThread& Tracker() { return h.engine.Pointer(); }

  EngineHarness h;
};

constexpr const char* kAdjacent =
    "AddRegion 0, 0, 100, 100, enterA, leaveA, clickA\n"
    "AddRegion 100, 0, 100, 100, enterB, leaveB, none\n";

// A handler a poll started has run to its end once the record counts no
// thread: after that, what it did is there to be seen.
TEST_F(PointerTest, EnterOnceStayingStartsNothingLeaveOnce) {
  Start(kAdjacent);
  PollAt(50, 50);
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) == 1 && Settled(); }));
  PollAt(60, 70, 20);
  ASSERT_TRUE(WaitFor([&] { return Settled(); }));
  EXPECT_EQ(h.Var(1), 1) << "staying inside started a handler again";
  EXPECT_EQ(h.Var(2), 0);
  EXPECT_EQ(h.engine.regions[0].hovered.load(), 1);

  PollAt(-5, 50);
  ASSERT_TRUE(WaitFor([&] { return h.Var(2) == 1 && Settled(); }));
  PollAt(-50, 50, 20);
  ASSERT_TRUE(WaitFor([&] { return Settled(); }));
  EXPECT_EQ(h.Var(1), 1);
  EXPECT_EQ(h.Var(2), 1);
  EXPECT_EQ(h.engine.regions[0].hovered.load(), 0);
  EXPECT_EQ(h.Var(3) + h.Var(4), 0) << "region B was never entered";
}

TEST_F(PointerTest, CrossingIntoTheNeighbourLeavesFirstThenEnters) {
  // B's enter copies the count of A's leaves: 1 when that ran first.
  Start(
      "AddRegion 0, 0, 100, 100, enterA, leaveA, none\n"
      "AddRegion 100, 0, 100, 100, enterBAfterA, leaveB, none\n",
      "enterBAfterA: SetVar $3, $2\nStopThread\n");
  PollAt(99, 10);
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) == 1 && Settled(); }));
  PollAt(100, 10);
  ASSERT_TRUE(WaitFor([&] { return Settled(); }));
  EXPECT_EQ(h.Var(3), 1) << "B's enter ran before A's leave";
  EXPECT_EQ(h.Var(2), 1);
  EXPECT_EQ(h.Var(1), 1);
  EXPECT_EQ(h.Var(4), 0);
  EXPECT_EQ(h.engine.regions[0].hovered.load(), 0);
  EXPECT_EQ(h.engine.regions[1].hovered.load(), 1);
}

TEST_F(PointerTest, APressInsideRedirectsTheHaltedOwnerOnce) {
  Start(kAdjacent);
  PressAt(10, 10);
  ASSERT_TRUE(WaitFor([&] { return h.Var(5) == 1 && OwnerSettled(); }));
  EXPECT_EQ(h.app.ButtonPressed.load(), 0);
  EXPECT_EQ(h.window.endDrags.load(), 1) << "a click ends the drag the press began";
  // The owner is back on its Halt; a second click works the same way.
  PressAt(20, 20);
  ASSERT_TRUE(WaitFor([&] { return h.Var(5) == 2 && OwnerSettled(); }));

  // Outside every region, and in a region without a click address: dropped.
  PressAt(500, 500);
  PressAt(150, 50);
  EXPECT_EQ(h.app.ButtonPressed.load(), 0);
  EXPECT_FALSE(h.engine.mainPC.HasRedirect());
  ASSERT_TRUE(WaitFor([&] { return OwnerSettled(); }));
  EXPECT_EQ(h.Var(5), 2);
  EXPECT_EQ(h.window.endDrags.load(), 2);
}

TEST_F(PointerTest, OverlappingRegionsTheFirstExaminedOwnsPointerAndClick) {
  Start(
      "AddRegion 0, 0, 100, 100, enterA, none, clickA\n"
      "AddRegion 50, 50, 100, 100, enterB, none, clickB\n");
  PollAt(75, 75, 10);
  ASSERT_TRUE(WaitFor([&] { return Settled(); }));
  EXPECT_EQ(h.Var(1), 1);
  EXPECT_EQ(h.Var(3), 0);
  PressAt(75, 75);
  ASSERT_TRUE(WaitFor([&] { return h.Var(5) == 1 && OwnerSettled(); }));
  EXPECT_EQ(h.Var(6), 0) << "the region below took the same press";
  // Only the part of B outside A is B's.
  PressAt(120, 120);
  ASSERT_TRUE(WaitFor([&] { return h.Var(6) == 1; }));
}

TEST_F(PointerTest, SuspendingLeavesTheHoveredRegionAndIgnoresTheRestUntilResumed) {
  Start("AddRegion 0, 0, 100, 100, enterA, leaveA, clickA\n");
  PollAt(50, 50);
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) == 1 && Settled(); }));

  h.app.PointerMode = PointerMode::SuspendRequested;
  PollAt(50, 50);
  EXPECT_EQ(h.app.PointerMode.load(), PointerMode::Suspended);
  ASSERT_TRUE(WaitFor([&] { return h.Var(2) == 1 && Settled(); }));

  // Suspended: moving and clicking do nothing, the press is still taken.
  PollAt(500, 500, 5);
  PollAt(50, 50, 5);
  PressAt(50, 50);
  EXPECT_EQ(h.app.ButtonPressed.load(), 0);
  EXPECT_FALSE(h.engine.mainPC.HasRedirect());
  ASSERT_TRUE(WaitFor([&] { return Settled(); }));
  EXPECT_EQ(h.Var(1), 1);
  EXPECT_EQ(h.Var(2), 1);
  EXPECT_EQ(h.Var(5), 0);

  h.app.PointerMode = PointerMode::Tracking;
  PollAt(50, 50);
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) == 2; }));
}

TEST_F(PointerTest, AStoppedEnterHandlerFinishesItsUncommittedChangesFirst) {
  h.Load(R"(
    .vars 10
    AddRegion 0, 0, 100, 100, enterA, leaveA, none
    SetVar $9, 1
  idle: Halt
  enterA: AddVar $1, 1
  spin: AddVar $7, 1
    Jump spin
  leaveA: AddVar $2, 1
    StopThread
  )");
  h.engine.StartMainScriptThread();
  ASSERT_TRUE(WaitFor([&] { return h.Var(9) == 1; }));
  PollAt(50, 50);
  ASSERT_TRUE(WaitFor([&] { return h.Var(7) > 3; }));
  auto& enterSlot = h.engine.dirty[2];  // enter handlers run in slot 2
  enterSlot = 1;                        // layer changes not yet committed

  h.window.cursorX = 500;
  std::atomic<bool> polled{false};
  std::thread poller([&] {
    Tracker().Poll();
    polled = true;
  });
  // Told to finish, the handler goes on; the leave waits for it.
  ASSERT_TRUE(WaitFor([&] { return Tracker().Record().finish.load() == 1; }));
  const auto spun = h.Var(7);
  ASSERT_TRUE(WaitFor([&] { return h.Var(7) > spun + 3; })) << "the enter handler was stopped";
  EXPECT_FALSE(polled.load()) << "the leave did not wait for the enter handler's commit";
  EXPECT_EQ(h.Var(2), 0);

  enterSlot = 0;  // its commit
  poller.join();
  ASSERT_TRUE(WaitFor([&] { return Settled(); })) << "a handler still runs";
  EXPECT_EQ(h.Var(2), 1);
}

// A click forgets the enter handler without stopping it; when it ends only
// after the next handler of the record has started, its end must still be
// counted as its own, or the next stop waits for a count that never moves
// and the menu stops answering the pointer.
TEST_F(PointerTest, AHandlerForgottenByAClickThatEndsLaterLeavesTrackingAlive) {
  Start("AddRegion 0, 0, 100, 100, slowEnter, leaveA, clickA\n",
        "slowEnter: AddVar $1, 1\nuntilGo: JumpIfEq $8, 0, untilGo\n  StopThread\n");
  PollAt(50, 50);
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) == 1; }));
  PressAt(50, 50);
  ASSERT_TRUE(WaitFor([&] { return h.Var(5) == 1; }));
  PollAt(-5, 50);  // the leave handler starts while the forgotten enter still runs
  ASSERT_TRUE(WaitFor([&] { return h.Var(2) == 1; }));
  // The leave handler has ended; the forgotten one is still counted.
  ASSERT_TRUE(WaitFor([&] { return Tracker().Record().running.load() == 1; }));
  h.engine.SetVariable(8, 1);  // now the forgotten one ends
  ASSERT_TRUE(WaitFor([&] { return Settled(); })) << Tracker().Record().running.load();

  // Entering again stops the remembered leave handler, long gone.
  std::atomic<bool> polled{false};
  h.window.cursorX = 50;
  std::thread poller([&] {
    Tracker().Poll();
    polled = true;
  });
  const bool returned = WaitFor([&] { return polled.load(); });
  if (!returned) h.app.PointerThreadStop = 1;  // frees the stuck poll
  poller.join();
  ASSERT_TRUE(returned) << "the poll waits for a handler that has ended";
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) == 2 && Settled(); }));
}

// The pointer jumps from one region straight into another (a fast hand, or
// a test's pointer): whichever of the two the pass examines first, the new
// region's enter handler runs, after the old one's leave or before it.
TEST_F(PointerTest, AJumpFromRegionToRegionEntersTheNewOneInEitherOrder) {
  Start(
      "AddRegion 0, 0, 100, 100, enterA, leaveA, none\n"
      "AddRegion 0, 200, 100, 100, none, none, none\n"
      "AddRegion 200, 0, 100, 100, enterB, leaveB, none\n");
  for (int round = 1; round <= 3; ++round) {
    PollAt(250, 50, 3);
    ASSERT_TRUE(WaitFor([&] { return h.Var(3) == round && Settled(); }))
        << "B not entered in round " << round;
    EXPECT_EQ(h.Var(2), round - 1);
    PollAt(50, 50, 3);
    ASSERT_TRUE(WaitFor([&] { return h.Var(1) == round && Settled(); }))
        << "A not entered in round " << round;
    ASSERT_TRUE(WaitFor([&] { return h.Var(4) == round && Settled(); })) << "B not left in round " << round;
  }
}

TEST_F(PointerTest, AClickOnARegionOfAnEndedThreadIsDropped) {
  h.Load(R"(
    .vars 10
    Spawn 2, sub
  idle: Halt
  sub:
    AddRegion 0, 0, 100, 100, none, none, subClick
    SetVar $9, 1
  subIdle: Halt
  subClick:
    AddVar $5, 1
    StopThread
  )");
  h.engine.StartMainScriptThread();
  ASSERT_TRUE(WaitFor([&] { return h.Var(9) == 1; }));
  // The sub-thread owns the region: the click sends it on, and it ends.
  PressAt(10, 10);
  ASSERT_TRUE(WaitFor([&] { return h.Var(5) == 1 && h.engine.spawn.running.load() == 0; }));
  ASSERT_TRUE(WaitFor([&] { return h.engine.regions.LockOwner(0) == nullptr; }));

  PressAt(10, 10);
  EXPECT_EQ(h.app.ButtonPressed.load(), 0);
  EXPECT_EQ(h.window.endDrags.load(), 2) << "the click was made";
  EXPECT_EQ(h.Var(5), 1);
  EXPECT_EQ(h.app.HotRegionCount.load(), 1);
}

// ------------------------------------------------------ the thread itself ---

// The handler addresses the test registers regions with, at offset 8 of the
// image (after the variable count and the first Jump).
constexpr const char* kThreadScript = R"(
  .vars 10
    Jump main
    .u32 enterA, leaveA, clickA
  main:
)";

// A menu with the tracking thread running on a clock whose sleeps take no
// time, so that only wake-ups can make it react.
class TrackingRig {
 public:
  void Start(const std::string& regions) {
    h.Load(std::string(kThreadScript) + regions + "SetVar $9, 1\nidle: Halt\n" + kHandlers);
    h.engine.StartMainScriptThread();
    ASSERT_TRUE(WaitFor([&] { return h.Var(9) == 1; }));
    h.engine.StartPointerThread();
  }

  // What the backends do through the window procedure: the new position,
  // then the wake-up.
  void MoveTo(int x, int y) {
    h.window.cursorX = x;
    h.window.cursorY = y;
    h.app.PointerWake.Notify();
  }
  void Press() {
    h.app.ButtonPressed = 1;
    h.app.PointerWake.Notify();
  }
  // What AddRegion does, from the test, with A's handlers.
  void AddA(int x, int y) {
    const auto address = [&](int i) {
      std::int32_t a = 0;
      std::memcpy(&a, h.engine.Base() + 8 + 4 * i, 4);
      return a;
    };
    ASSERT_TRUE(h.engine.regions.Add(h.app, {x, y, 100, 100, address(0), address(1), address(2)},
                                     h.engine.MainPCOwner()));
  }
  // What SuspendPointer and ResumePointer do, without their pause.
  void SetMode(PointerMode mode) {
    h.app.PointerMode = mode;
    h.app.PointerWake.Notify();
  }

  std::array<std::int32_t, 6> Counts() {
    std::array<std::int32_t, 6> counts{};
    for (std::uint32_t n = 1; n <= 6; ++n) counts[n - 1] = h.Var(n);
    return counts;
  }
  // Everything a change caused has happened: the tracker sleeps with
  // nothing new to look at, its handlers have ended and a click has been
  // carried out by its owner.
  bool Quiet() {
    return Tracker().Idle() && Tracker().Record().running.load() == 0 && h.AtHalt() &&
           !h.engine.mainPC.HasRedirect();
  }
  // Waits until the counts are `expected` and all is quiet.
  ::testing::AssertionResult Reaches(const std::array<std::int32_t, 6>& expected) {
    if (WaitFor([&] { return Quiet() && Counts() == expected; })) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << (Quiet() ? "quiet" : "not quiet") << ", counts";
    for (std::int32_t c : Counts()) failure << " " << c;
    return failure;
  }
  script::PointerThread& Tracker() { return h.engine.Pointer(); }

  FakeClock clock;
  EngineHarness h{nullptr, &clock};
};

// Each step is a change and the counts it leads to: $1/$2 enter/leave of A,
// $3/$4 of B, $5/$6 clicks of A/B.
struct Step {
  enum Kind { Move, Press, AddA, Suspend, Resume } kind;
  int x = 0, y = 0;
  std::array<std::int32_t, 6> counts{};
};

struct Table {
  const char* name;
  const char* regions;
  std::vector<Step> steps;
};

TEST(TrackingThread, HandlersStartOnTheChangesTheyAlwaysStartedOn) {
  const std::vector<Table> tables = {
      {"adjacent, edges included",
       "AddRegion 0, 0, 100, 100, enterA, leaveA, clickA\n"
       "AddRegion 100, 0, 100, 100, enterB, leaveB, clickB\n",
       {{Step::Move, 0, 0, {1, 0, 0, 0, 0, 0}},
        {Step::Move, 60, 70, {1, 0, 0, 0, 0, 0}},
        {Step::Move, 99, 99, {1, 0, 0, 0, 0, 0}},
        {Step::Move, 100, 99, {1, 1, 1, 0, 0, 0}},
        {Step::Press, 0, 0, {1, 1, 1, 0, 0, 1}},
        {Step::Press, 0, 0, {1, 1, 1, 0, 0, 2}},
        {Step::Move, 150, 100, {1, 1, 1, 1, 0, 2}},
        {Step::Press, 0, 0, {1, 1, 1, 1, 0, 2}},
        {Step::Move, 50, 50, {2, 1, 1, 1, 0, 2}},
        {Step::Press, 0, 0, {2, 1, 1, 1, 1, 2}},
        {Step::Move, -1, 50, {2, 2, 1, 1, 1, 2}}}},
      // A click forgets which region holds the pointer, so the pass that
      // makes it goes on to enter the region below.
      {"overlapping: the first examined owns pointer and press",
       "AddRegion 0, 0, 100, 100, enterA, none, clickA\n"
       "AddRegion 50, 50, 100, 100, enterB, none, clickB\n",
       {{Step::Move, 75, 75, {1, 0, 0, 0, 0, 0}},
        {Step::Press, 0, 0, {1, 0, 1, 0, 1, 0}},
        {Step::Move, 120, 120, {1, 0, 1, 0, 1, 0}},
        {Step::Press, 0, 0, {1, 0, 1, 0, 1, 1}}}},
      {"a region added while the pointer rests in it",
       "",
       {{Step::Move, 150, 150, {0, 0, 0, 0, 0, 0}},
        {Step::AddA, 100, 100, {1, 0, 0, 0, 0, 0}},
        {Step::AddA, 100, 100, {1, 0, 0, 0, 0, 0}},
        {Step::Move, 250, 150, {1, 1, 0, 0, 0, 0}}}},
      {"suspended and resumed",
       "AddRegion 0, 0, 100, 100, enterA, leaveA, clickA\n",
       {{Step::Move, 50, 50, {1, 0, 0, 0, 0, 0}},
        {Step::Suspend, 0, 0, {1, 1, 0, 0, 0, 0}},
        {Step::Move, 500, 500, {1, 1, 0, 0, 0, 0}},
        {Step::Move, 60, 60, {1, 1, 0, 0, 0, 0}},
        {Step::Press, 0, 0, {1, 1, 0, 0, 0, 0}},
        {Step::Resume, 0, 0, {2, 1, 0, 0, 0, 0}}}},
  };
  for (const Table& table : tables) {
    SCOPED_TRACE(table.name);
    TrackingRig rig;
    rig.Start(table.regions);
    for (std::size_t i = 0; i < table.steps.size(); ++i) {
      const Step& step = table.steps[i];
      switch (step.kind) {
        case Step::Move:
          rig.MoveTo(step.x, step.y);
          break;
        case Step::Press:
          rig.Press();
          break;
        case Step::AddA:
          rig.AddA(step.x, step.y);
          break;
        case Step::Suspend:
          rig.SetMode(PointerMode::SuspendRequested);
          break;
        case Step::Resume:
          rig.SetMode(PointerMode::Tracking);
          break;
      }
      ASSERT_TRUE(rig.Reaches(step.counts)) << "step " << i;
    }
  }
}

TEST(TrackingThread, APointerThatLeavesWhileAPollLooksIsNotMissed) {
  TrackingRig rig;
  rig.Start("AddRegion 0, 0, 100, 100, enterA, leaveA, none\n");
  rig.MoveTo(50, 50);
  ASSERT_TRUE(rig.Reaches({1, 0, 0, 0, 0, 0}));
  // A motion inside wakes the tracker; right after it has read the cursor,
  // and before it could sleep again, the pointer leaves.
  rig.h.window.AfterNextCursorRead([&] { rig.MoveTo(500, 50); });
  rig.MoveTo(60, 50);
  EXPECT_TRUE(rig.Reaches({1, 1, 0, 0, 0, 0}));
}

TEST(TrackingThread, AStopReachesTheSleepingThread) {
  TrackingRig rig;
  rig.Start("AddRegion 0, 0, 100, 100, enterA, leaveA, none\n");
  rig.MoveTo(50, 50);
  ASSERT_TRUE(rig.Reaches({1, 0, 0, 0, 0, 0}));
  auto stopped = std::async(std::launch::async, [&] { rig.Tracker().Stop(); });
  const bool ended = stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!ended) rig.h.app.PointerWake.Notify();  // so that the test can end
  EXPECT_TRUE(ended) << "the stop did not wake the thread";
  stopped.wait();
  EXPECT_FALSE(rig.Tracker().Running());
}

// Whether the thread really sleeps is told by its polls, not by the time it
// takes: a thread that polled on this clock would spin.
TEST(TrackingThread, NothingChangingWakesItAtMostAFewTimes) {
  TrackingRig rig;
  rig.Start(
      "AddRegion 0, 0, 100, 100, enterA, leaveA, none\n"
      "AddRegion 200, 0, 100, 100, enterB, leaveB, none\n");
  for (const auto& [x, y] : {std::pair{-10000, -10000}, std::pair{50, 50}}) {
    rig.MoveTo(x, y);
    const std::array<std::int32_t, 6> entered{1, 0, 0, 0, 0, 0};
    ASSERT_TRUE(rig.Reaches(x < 0 ? std::array<std::int32_t, 6>{} : entered));
    const std::uint64_t before = rig.Tracker().Polls();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(rig.Tracker().Polls() - before, 2u) << "pointer at " << x << "," << y;
  }
}

// A click forgets the enter handler without stopping it, and the leave
// handler started later from the same record starts and ends on the far
// side of the window: when the forgotten one ends last, the record counts
// none running, and stopping the remembered leave handler must not wait for
// a change no thread will make.
TEST_F(PointerTest, AStopAfterAForgottenHandlerEndedLastDoesNotWaitForever) {
  Start("AddRegion 0, 0, 100, 100, enterSlow, leaveA, clickA\n",
        "enterSlow: AddVar $1, 1\n"
        "slow: JumpIfNe $7, 1, slow\n"
        "  StopThread\n");
  PollAt(50, 50);
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) == 1; }));
  PressAt(50, 50);  // forgets the enter handler, which runs on
  ASSERT_TRUE(WaitFor([&] { return h.Var(5) == 1; }));
  PollAt(500, 500);  // the leave handler starts and ends
  ASSERT_TRUE(WaitFor([&] { return h.Var(2) == 1; }));
  h.engine.SetVariable(7, 1);  // now the forgotten enter handler ends too
  ASSERT_TRUE(WaitFor([&] { return Settled(); })) << Tracker().Record().running.load();

  std::atomic<bool> polled{false};
  std::thread poller([&] {
    PollAt(50, 50);  // stops the remembered leave handler, starts the enter one
    polled = true;
  });
  const bool returned = WaitFor([&] { return polled.load(); });
  if (!returned) h.app.PointerThreadStop = 1;  // let the poll go, so the test can end
  poller.join();
  EXPECT_TRUE(returned) << "the poll waits for a handler that has ended";
  EXPECT_TRUE(WaitFor([&] { return h.Var(1) == 2; }));
}

}  // namespace
}  // namespace ostrel::test
