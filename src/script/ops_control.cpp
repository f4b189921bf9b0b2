// Variables and control flow: SetVar .. Return.
#include <algorithm>
#include <chrono>

#include "boxes/message_box.h"
#include "core/cp932.h"
#include "script/engine.h"
#include "script/ops.h"

namespace ostrel::script {

namespace {

constexpr std::chrono::milliseconds kHaltWaitLimit{50};

}  // namespace

void Store(Step& step, const Operands& ops, std::int32_t value) {
  step.engine.SetVariable(static_cast<std::uint32_t>(ops.value[0]), value);
}

int OpSetVar(Step& step, const Operands& ops) {
  Store(step, ops, ops.value[1]);
  return 1;
}

int OpFillVars(Step& step, const Operands& ops) {
  const auto first = static_cast<std::uint32_t>(ops.value[0]);
  const auto last = static_cast<std::uint32_t>(ops.value[1]);
  if (first > last) return 1;
  // Numbers past the last variable are not written, so stop there.
  const std::uint32_t end = std::min(last, step.engine.VariableCount());
  for (std::uint32_t n = first; n <= end; ++n) step.engine.SetVariable(n, ops.value[2]);
  return 1;
}

int OpEndScript(Step& step, const Operands&) {
  step.engine.ended.store(1);
  return 1;
}

int OpHalt(Step& step, const Operands& ops) {
  step.pc.Set(ops.start);
  // A halted thread only waits for a redirect (a click on one of its
  // regions), so it sleeps until one arrives instead of stepping every
  // millisecond; the redirect still takes effect at its next step. The bound
  // keeps the thread looking at the end of the script and at its finish
  // request often enough.
  step.pc.WaitForRedirect(kHaltWaitLimit);
  return 1;
}

int OpWait(Step& step, const Operands& ops) {
  ScriptContext& ctx = step.context;
  if (ctx.pendingWait != ops.next) {
    ctx.pendingWait = ops.next;
    ctx.waitTimer.ResetTicks();
    // A Wait left by a redirect keeps its timer running; this Wait then
    // counts the periods of that timer.
    if (!ctx.waitTimer.Running()) ctx.waitTimer.Start(static_cast<std::uint32_t>(ops.value[0]));
  }
  if (ctx.waitTimer.Ticks() == 0) {
    step.pc.Set(ops.start);
    step.engine.services.clock.SleepMs(1);
    return 1;
  }
  ctx.waitTimer.Stop();
  ctx.pendingWait = kNoAddress;
  return 1;
}

int OpJump(Step& step, const Operands& ops) {
  step.pc.Set(static_cast<std::uint32_t>(ops.value[0]));
  return 1;
}

int OpSpawn(Step& step, const Operands& ops) {
  ScriptEngine& engine = step.engine;
  AppState& app = engine.app;
  platform::Clock& clock = engine.services.clock;
  std::lock_guard<std::recursive_mutex> lock(engine.layers.LayerLock);
  while (app.SpawnBusy.load() == 1) clock.SleepMs(1);
  app.SpawnBusy.store(1);
  engine.spawn.entry.store(static_cast<std::uint32_t>(ops.value[1]));
  engine.spawn.id.store(ops.value[0]);
  engine.spawn.running.store(0);
  engine.spawn.finish.store(0);
  if (engine.StartSubThread(engine.spawn)) return 1;
  clock.SleepMs(500);
  if (engine.StartSubThread(engine.spawn)) return 1;
  app.SpawnBusy.store(0);
  engine.services.window.Restore();
  boxes::ShowWarningThenClear(app, engine.services.ui, Msg("サブプロセス実行に失敗しました").c_str());
  return 1;
}

int OpPauseId(Step& step, const Operands&) {
  step.engine.services.clock.SleepMs(50);
  return 1;
}

int OpStopThread(Step&, const Operands&) { return 0; }

int OpCall(Step& step, const Operands& ops) {
  step.context.callStack.push_back(ops.next);
  step.pc.Set(static_cast<std::uint32_t>(ops.value[0]));
  return 1;
}

int OpReturn(Step& step, const Operands&) {
  auto& stack = step.context.callStack;
  if (stack.empty()) return 1;
  step.pc.Set(stack.back());
  stack.pop_back();
  return 1;
}

}  // namespace ostrel::script
