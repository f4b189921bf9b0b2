// Script threads: the main thread body, Spawn, Wait and the end of the
// program as the window's close handshake sees it.
#include "harness.h"

namespace ostrel::test {
namespace {

TEST(Threads, WaitHoldsOneThreadForOnePeriodWhileOthersGoOn) {
  // Time passes only when the test says so.
  FakeClock clock;
  EngineHarness h(nullptr, &clock);
  h.Load(R"(
    .vars 2
    Spawn 1, counter
    Wait 300
    SetVar $1, 1
    Halt
  counter:
    AddVar $2, 1
    JumpIfEq $1, 0, counter
    StopThread
  )");
  h.engine.StartMainScriptThread();
  ASSERT_TRUE(WaitFor([&] { return clock.Periods() == std::vector<std::uint32_t>{300}; }));
  ASSERT_TRUE(WaitFor([&] { return h.Var(2) > 20; }));
  EXPECT_EQ(h.Var(1), 0) << "the waiting thread went on before its period was over";
  clock.Tick();
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) == 1; }));
  ASSERT_TRUE(WaitFor([&] { return h.engine.spawn.running.load() == 0; }));
  EXPECT_TRUE(clock.Periods().empty()) << "the timer outlived its Wait";
}

TEST(Threads, ManySpawnsAtOnceEachRunWithTheirOwnParameters) {
  constexpr int kThreads = 40;
  std::string src = ".vars " + std::to_string(kThreads + 1) + "\n";
  for (int i = 1; i <= kThreads; ++i) src += "Spawn " + std::to_string(i) + ", t" + std::to_string(i) + "\n";
  src += "Halt\n";
  for (int i = 1; i <= kThreads; ++i) {
    src += "t" + std::to_string(i) + ":\nAddVar $" + std::to_string(i) + ", " + std::to_string(i) +
           "\nAddVar $" + std::to_string(kThreads + 1) + ", 1\nStopThread\n";
  }
  EngineHarness h;
  h.Load(src);
  h.engine.StartMainScriptThread();
  ASSERT_TRUE(WaitFor([&] {
    for (int i = 1; i <= kThreads; ++i)
      if (h.Var(i) != i) return false;
    return true;
  }));
  ASSERT_TRUE(WaitFor([&] { return h.engine.spawn.running.load() <= 0 && h.app.SpawnBusy.load() == 0; }));
}

TEST(Threads, EndScriptInASubThreadClosesTheProgram) {
  EngineHarness h;
  h.Load(R"(
    .vars 1
    Spawn 7, ender
    Halt
  ender:
    SetVar $1, 1
    EndScript
  )");
  h.engine.StartMainScriptThread();
  // The close request stops the script; the main thread then posts the
  // second close, which destroys the window.
  ASSERT_TRUE(WaitFor([&] { return h.window.destroyed.load(); }));
  EXPECT_EQ(h.Var(1), 1);
  EXPECT_EQ(h.window.sentCloses.load(), 1);
  EXPECT_EQ(h.window.postedCloses.load(), 1);
  EXPECT_EQ(h.app.ScriptRunning.load(), 0);
}

TEST(Threads, ASubThreadEndsWhenTheScriptStops) {
  EngineHarness h;
  h.Load(".vars 1\nSpawn 0, loop\nHalt\nloop:\nAddVar $1, 1\nJump loop\n");
  h.engine.StartMainScriptThread();
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) > 5; }));
  h.app.ScriptRunning.store(0);
  // Counted out: the thread takes no step any more.
  ASSERT_TRUE(WaitFor([&] { return h.engine.spawn.running.load() == 0; }));
}

TEST(Threads, WaitZeroLastsAboutOneFinestPeriod) {
  EngineHarness h;
  h.Load(".vars 1\nWait 0\nSetVar $1, 1\n");
  script::ScriptContext context(0, h.services.clock);
  h.engine.StepScript(nullptr, context);
  EXPECT_TRUE(context.waitTimer.Running());
  ASSERT_TRUE(WaitFor(
      [&] {
        h.engine.StepScript(nullptr, context);
        return h.Var(1) == 1;
      },
      1000));
  EXPECT_FALSE(context.waitTimer.Running());
}

TEST(Threads, AWaitLeftByARedirectKeepsItsTimerForTheNextWait) {
  EngineHarness h;
  h.Load(".vars 1\nfirst:\nWait 100000\nother:\nWait 1\nSetVar $1, 1\n");
  script::ScriptContext context(0, h.services.clock);
  h.engine.StepScript(nullptr, context);  // the first Wait starts a long timer
  ASSERT_TRUE(context.waitTimer.Running());
  h.engine.mainPC.Redirect(2 + 8);  // to the second Wait
  for (int i = 0; i < 50; ++i) h.engine.StepScript(nullptr, context);
  // The second Wait counts periods of the long timer that still runs.
  EXPECT_EQ(h.Var(1), 0);
  EXPECT_TRUE(context.waitTimer.Running());
}

}  // namespace
}  // namespace ostrel::test
