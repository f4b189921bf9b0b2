// The region opcodes and the region table: what AddRegion stores, the full
// table, the mode opcodes, containment and who owns a region.
#include "harness.h"
#include "script/pointer_thread.h"
#include "script/regions.h"

namespace ostrel::test {
namespace {

using script::HotRegion;
using script::HotRegionTable;

TEST(Regions, AddRegionStoresTheRegionAndResumesTracking) {
  EngineHarness h;
  h.Load(R"(
    .vars 1
    AddRegion -20, 30, 120, 0x7FFF, enter, none, 0x1234
    AddRegion 1, 2, 3, 4, none, enter, none
    EndScript
  enter:
    StopThread
  )");
  // Starting out suspended makes the Tracking check below meaningful: only the script's own
  // AddRegion lines can have changed the mode.
  h.app.PointerMode.store(PointerMode::Suspended);
  h.RunMain();
  ASSERT_EQ(h.app.HotRegionCount.load(), 2);
  EXPECT_EQ(h.app.PointerMode.load(), PointerMode::Tracking);
  const HotRegion& a = h.engine.regions[0];
  EXPECT_EQ(a.x.load(), -20);
  EXPECT_EQ(a.y.load(), 30);
  EXPECT_EQ(a.width.load(), 120);
  EXPECT_EQ(a.height.load(), 0x7FFF);
  // An operand of none is stored as -1, while a number such as 0x1234 is stored as given.
  EXPECT_EQ(a.leave.load(), -1);
  EXPECT_EQ(a.click.load(), 0x1234);
  EXPECT_EQ(a.hovered.load(), 0);
  const HotRegion& b = h.engine.regions[1];
  EXPECT_EQ(b.enter.load(), -1);
  // Both operands name the same label, so comparing the two stored addresses checks them without
  // working out the label's offset.
  EXPECT_EQ(b.leave.load(), a.enter.load());
  EXPECT_EQ(b.click.load(), -1);
}

TEST(Regions, AShortOperandFromAVariableIsSignExtended) {
  EngineHarness h;
  // The variable holds more than 16 bits: of 0x1FFFE the operand keeps the low half, 0xFFFE, which
  // as a signed short is -2.
  h.Load(".vars 1\nSetVar $1, 0x1FFFE\nAddRegion $1, 0, 1, 1, none, none, none\nEndScript\n");
  h.RunMain();
  EXPECT_EQ(h.engine.regions[0].x.load(), -2);
}

TEST(Regions, ATableOf255TakesNoMoreAndChangesNothing) {
  EngineHarness h;
  // $1 counts the adds and is also each region's x, so entry n has x = n. The loop falls through
  // once $1 is 255, after the entries 0 to 254 are in; the add with x 999 is then the 256th.
  h.Load(R"(
    .vars 1
  more:
    AddRegion $1, 0, 1, 1, none, none, none
    AddVar $1, 1
    JumpIfLt $1, 255, more
    SuspendPointer
    AddRegion 999, 0, 1, 1, none, none, none
    EndScript
  )");
  h.RunMain(5000);
  EXPECT_EQ(h.app.HotRegionCount.load(), 255);
  EXPECT_EQ(h.engine.regions[254].x.load(), 254);
  EXPECT_EQ(h.engine.regions[0].x.load(), 0);
  // The refused add did not resume tracking either.
  EXPECT_EQ(h.app.PointerMode.load(), PointerMode::SuspendRequested);
}

TEST(Regions, ClearSuspendAndResume) {
  EngineHarness h;
  h.Load(R"(
    .vars 1
    AddRegion 0, 0, 1, 1, none, none, none
    SuspendPointer
    SetVar $1, 1
    Halt
  )");
  script::ScriptContext context(0, h.services.clock);
  // Three steps run AddRegion, SuspendPointer and SetVar and stop short of Halt. No tracker polls
  // here, so the mode stays at the request instead of moving on to Suspended.
  for (int i = 0; i < 3; ++i) h.engine.StepScript(nullptr, context);
  EXPECT_EQ(h.app.HotRegionCount.load(), 1);
  EXPECT_EQ(h.app.PointerMode.load(), PointerMode::SuspendRequested);

  h.Load("ResumePointer\nClearRegions\nEndScript\n");
  // A count above zero gives ClearRegions something to clear, whatever the table held before.
  h.app.HotRegionCount.store(5);
  h.RunMain();
  EXPECT_EQ(h.app.PointerMode.load(), PointerMode::Tracking);
  EXPECT_EQ(h.app.HotRegionCount.load(), 0);
}

TEST(Regions, ContainsIsHalfOpenAndEmptyRegionsContainNothing) {
  struct Case {
    std::int32_t x, y, w, h, px, py;
    bool inside;
  };
  // With x 10 and width 5 the columns 10 to 14 are inside and 15 is not. In the last case x +
  // width is 2147485000, beyond a 32-bit int, so a sum that wrapped negative would wrongly put the
  // point outside.
  const Case cases[] = {
      {10, 20, 5, 5, 10, 20, true},
      {10, 20, 5, 5, 14, 24, true},
      {10, 20, 5, 5, 15, 20, false},
      {10, 20, 5, 5, 10, 25, false},
      {10, 20, 5, 5, 9, 22, false},
      {10, 20, 0, 5, 10, 20, false},
      {10, 20, 5, 0, 10, 20, false},
      {10, 20, -5, 5, 8, 21, false},
      {-32768, -32768, 32767, 32767, -2, -3, true},
      {2147483000, 0, 2000, 1, 2147483647, 0, true},  // no wrap at the end of the range
  };
  for (const Case& c : cases) {
    HotRegion r;
    r.x = c.x;
    r.y = c.y;
    r.width = c.w;
    r.height = c.h;
    EXPECT_EQ(r.Contains(c.px, c.py), c.inside)
        << c.x << "," << c.y << " " << c.w << "x" << c.h << " at " << c.px << "," << c.py;
  }
}

TEST(Regions, ARegionIsOwnedByTheThreadThatAddedIt) {
  EngineHarness h;
  // The main thread adds its region before it spawns, so index 0 is its own and index 1 the
  // sub-thread's. $1 is set only after the second add, and the loop on $2 keeps the sub-thread
  // alive while its ownership is checked.
  h.Load(R"(
    .vars 2
    AddRegion 0, 0, 1, 1, none, none, none
    Spawn 4, sub
    idle: Halt
  sub:
    AddRegion 0, 0, 1, 1, none, none, none
    SetVar $1, 1
  hold:
    JumpIfEq $2, 0, hold
    StopThread
  )");
  h.engine.StartMainScriptThread();
  ASSERT_TRUE(WaitFor([&] { return h.Var(1) == 1; }));
  EXPECT_EQ(h.engine.regions.LockOwner(0).get(), &h.engine.mainPC);
  auto sub = h.engine.regions.LockOwner(1);
  ASSERT_NE(sub, nullptr);
  EXPECT_NE(sub.get(), &h.engine.mainPC);
  // The owner must be released first: a reference still held here would keep the counter alive,
  // and the wait for a null owner below would fail.
  sub.reset();
  // Once the thread has ended its region names a counter that is gone.
  h.engine.SetVariable(2, 1);
  ASSERT_TRUE(WaitFor([&] { return h.engine.spawn.running.load() == 0; }));
  // Waited for separately, since the running count reaching zero need not mean that the counter is
  // already gone.
  ASSERT_TRUE(WaitFor([&] { return h.engine.regions.LockOwner(1) == nullptr; }));
  EXPECT_EQ(h.engine.regions.LockOwner(0).get(), &h.engine.mainPC);
}

}  // namespace
}  // namespace ostrel::test
