// Pointer regions: AddRegion, ClearRegions, SuspendPointer, ResumePointer.
//
// The pointer-tracking thread acts on what these write; none of them takes a
// lock of the engine.
#include "script/engine.h"
#include "script/ops.h"
#include "script/regions.h"

namespace ostrel::script {
namespace {

// Long enough for the tracking thread, which the change wakes, to have acted
// on the new mode before the script goes on.
constexpr std::uint32_t kModeSettleMs = 100;

void SetPointerMode(Step& step, PointerMode mode) {
  AppState& app = step.engine.app;
  app.PointerMode.store(mode);
  app.PointerWake.Notify();
  step.engine.services.clock.SleepMs(kModeSettleMs);
}

}  // namespace

int OpAddRegion(Step& step, const Operands& ops) {
  const RegionSpec spec{ops.value[0], ops.value[1], ops.value[2], ops.value[3],
                        ops.value[4], ops.value[5], ops.value[6]};
  // The region belongs to the thread that executes this: a click sends that
  // thread's counter to the click address.
  std::weak_ptr<ProgramCounter> owner = step.mainThread ? step.engine.MainPCOwner() : step.context.pcOwner;
  // A full table takes no more regions; the script goes on.
  step.engine.regions.Add(step.engine.app, spec, std::move(owner));
  return 1;
}

int OpClearRegions(Step& step, const Operands&) {
  HotRegionTable::Clear(step.engine.app);
  return 1;
}

int OpSuspendPointer(Step& step, const Operands&) {
  SetPointerMode(step, PointerMode::SuspendRequested);
  return 1;
}

int OpResumePointer(Step& step, const Operands&) {
  SetPointerMode(step, PointerMode::Tracking);
  return 1;
}

}  // namespace ostrel::script
