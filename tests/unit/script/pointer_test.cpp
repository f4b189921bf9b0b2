// The pointer tracker: enter, leave and click of regions, driven one poll at
// a time from the test (the tracker's own thread is not started, except in
// the last test), against a main script thread that really runs.
#include <thread>

#include "harness.h"
#include "script/pointer_thread.h"
#include "script/regions.h"

namespace ostrel::test {
namespace {

using script::PointerMode;

// $1/$2 runs of A's enter/leave, $3/$4 of B's, $5 clicks of A, $6 clicks of
// B, $9 1 once the regions are in. A handler that is told to finish leaves
// at its next step (it has no layer changes to commit), so each does its
// work in its first instruction.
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
  script::PointerThread& Tracker() { return h.engine.Pointer(); }

  EngineHarness h;
};

constexpr const char* kAdjacent =
    "AddRegion 0, 0, 100, 100, enterA, leaveA, clickA\n"
    "AddRegion 100, 0, 100, 100, enterB, leaveB, none\n";

TEST_F(PointerTest, EnterOnceStayingStartsNothingLeaveOnce) {
  Start(kAdjacent);
  PollAt(50, 50);
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) != 0 && Settled(); }));
  PollAt(60, 70, 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(h.Var(1), 1) << "staying inside started a handler again";
  EXPECT_EQ(h.Var(2), 0);
  EXPECT_EQ(h.engine.regions[0].hovered.load(), 1);

  PollAt(-5, 50);
  ASSERT_TRUE(WaitFor([&] { return h.Var(2) != 0 && Settled(); }));
  PollAt(-50, 50, 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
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
  ASSERT_TRUE(WaitFor([&] { return h.Var(3) == 1 && Settled(); }));
  EXPECT_EQ(h.Var(2), 1);
  EXPECT_EQ(h.Var(1), 1);
  EXPECT_EQ(h.Var(4), 0);
  EXPECT_EQ(h.engine.regions[0].hovered.load(), 0);
  EXPECT_EQ(h.engine.regions[1].hovered.load(), 1);
}

TEST_F(PointerTest, APressInsideRedirectsTheHaltedOwnerOnce) {
  Start(kAdjacent);
  PressAt(10, 10);
  ASSERT_TRUE(WaitFor([&] { return h.Var(5) == 1; }));
  EXPECT_EQ(h.app.ButtonPressed.load(), 0);
  EXPECT_EQ(h.window.endDrags.load(), 1) << "a click ends the drag the press began";
  // The owner is back on its Halt; a second click works the same way.
  PressAt(20, 20);
  ASSERT_TRUE(WaitFor([&] { return h.Var(5) == 2; }));

  // Outside every region, and in a region without a click address: dropped.
  PressAt(500, 500);
  PressAt(150, 50);
  EXPECT_EQ(h.app.ButtonPressed.load(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(h.Var(5), 2);
  EXPECT_EQ(h.window.endDrags.load(), 2);
}

TEST_F(PointerTest, OverlappingRegionsTheFirstExaminedOwnsPointerAndClick) {
  Start(
      "AddRegion 0, 0, 100, 100, enterA, none, clickA\n"
      "AddRegion 50, 50, 100, 100, enterB, none, clickB\n");
  PollAt(75, 75, 10);
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) != 0 && Settled(); }));
  EXPECT_EQ(h.Var(3), 0);
  PressAt(75, 75);
  ASSERT_TRUE(WaitFor([&] { return h.Var(5) == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(h.Var(6), 0) << "the region below took the same press";
  // Only the part of B outside A is B's.
  PressAt(120, 120);
  ASSERT_TRUE(WaitFor([&] { return h.Var(6) == 1; }));
}

TEST_F(PointerTest, SuspendingLeavesTheHoveredRegionAndIgnoresTheRestUntilResumed) {
  Start("AddRegion 0, 0, 100, 100, enterA, leaveA, clickA\n");
  PollAt(50, 50);
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) == 1 && Settled(); }));

  h.app.PointerMode = static_cast<std::uint8_t>(PointerMode::SuspendRequested);
  PollAt(50, 50);
  ASSERT_TRUE(WaitFor([&] { return h.Var(2) == 1 && Settled(); }));
  EXPECT_EQ(h.app.PointerMode.load(), static_cast<std::uint8_t>(PointerMode::Suspended));

  // Suspended: moving and clicking do nothing, the press is still taken.
  PollAt(500, 500, 5);
  PollAt(50, 50, 5);
  PressAt(50, 50);
  EXPECT_EQ(h.app.ButtonPressed.load(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(h.Var(1), 1);
  EXPECT_EQ(h.Var(2), 1);
  EXPECT_EQ(h.Var(5), 0);

  h.app.PointerMode = static_cast<std::uint8_t>(PointerMode::Tracking);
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
  std::thread poller([&] { Tracker().Poll(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(h.Var(2), 0) << "the leave started before the enter handler committed";
  const auto spun = h.Var(7);
  ASSERT_TRUE(WaitFor([&] { return h.Var(7) > spun; })) << "the enter handler was stopped";

  enterSlot = 0;  // its commit
  poller.join();
  ASSERT_TRUE(WaitFor([&] { return h.Var(2) == 1 && Settled(); }));
  const auto finalSpin = h.Var(7);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(h.Var(7), finalSpin) << "the enter handler still runs";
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
    ASSERT_TRUE(WaitFor([&] { return h.Var(3) == round && Settled(); })) << "B not entered in round " << round;
    EXPECT_EQ(h.Var(2), round - 1);
    PollAt(50, 50, 3);
    ASSERT_TRUE(WaitFor([&] { return h.Var(1) == round && Settled(); })) << "A not entered in round " << round;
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
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(h.Var(5), 1);
  EXPECT_EQ(h.app.HotRegionCount.load(), 1);
}

TEST_F(PointerTest, TheTrackingThreadRunsFromStartUntilTheEngineEnds) {
  Start(kAdjacent);
  h.engine.StartPointerThread();
  EXPECT_EQ(h.app.PointerThreadReady.load(), 1);
  EXPECT_TRUE(Tracker().Running());
  h.window.cursorX = 150;
  h.window.cursorY = 50;
  ASSERT_TRUE(WaitFor([&] { return h.Var(3) == 1; }));
  h.window.cursorX = 50;
  h.app.ButtonPressed = 1;
  ASSERT_TRUE(WaitFor([&] { return h.Var(5) == 1; }));
  // The engine's end stops the thread (the harness goes away after this).
}

}  // namespace
}  // namespace ostrel::test
