#include "script/engine.h"

#include "boxes/message_box.h"
#include "core/byte_order.h"
#include "core/cp932.h"
#include "core/thread_start.h"
#include "script/disc_location.h"
#include "script/pointer_thread.h"

namespace ostrel::script {

ScriptEngine::ScriptEngine(AppState& appState, platform::Services& platformServices,
                           graphics::LayerTable& layerTable, InstallJob& installJob)
    : app(appState),
      services(platformServices),
      layers(layerTable),
      job(installJob),
      stepLog_(platformServices.log) {
  for (auto& flag : dirty) flag.store(0);
  pointer_ = std::make_unique<PointerThread>(*this);
}

ScriptEngine::~ScriptEngine() {
  // Threads started by Spawn stop at their next step unless they still have
  // layer changes to commit.
  spawn.finish.store(1);
  services.clock.SleepMs(100);
  if (renderer_ != nullptr) renderer_->Stop();  // sets CloseRequested
  pointer_->Stop();                             // sets PointerThreadStop

  // The engine must not go away under a thread that still steps it: whatever
  // still runs is told the script is over, and waited for.
  app.ScriptRunning.store(0);
  if (mainThread_.joinable()) mainThread_.join();
  std::unique_lock<std::mutex> lock(threadsMutex_);
  threadsChanged_.wait(lock, [this] { return liveSubThreads_ == 0; });
  lock.unlock();
  // No script thread is left to start an animation; the running ones are
  // told to end and waited for.
  animations.StopAll();
}

void ScriptEngine::LoadImageBytes(std::vector<std::uint8_t> bytes) {
  image_ = std::move(bytes);
  size_ = static_cast<std::uint32_t>(image_.size());
  for (auto& flag : dirty) flag.store(0);
  {
    std::lock_guard<std::recursive_mutex> lock(layers.LayerLock);
    layers.Reset();
    textTables.Reset();
  }
  // A file too short to hold its variable count has no variables.
  variableCount_ = size_ >= 2 ? ReadLe16(image_.data()) : 0;
  variables_ = std::make_unique<std::atomic<std::int32_t>[]>(variableCount_ + 1);
  for (std::uint32_t i = 0; i <= variableCount_; ++i) variables_[i].store(0);
  mainPC.Set(kFirstInstruction);
}

bool ScriptEngine::LoadScript() {
  ended.store(0);
  Path path;
  std::vector<std::uint8_t> bytes;
  if (!path.Join(app.ScriptFolder.view(), "install.dat") || !services.files.ReadAll(path.c_str(), bytes)) {
    boxes::ShowWarningThenClear(app, services.ui, Msg("インストーラ設定データが有りません").c_str());
    size_ = 0;
    return false;
  }
  services.clock.SleepMs(1);
  LoadImageBytes(std::move(bytes));
  RefreshDiscLocation(app, services);
  if (StartRenderer()) StartPointerThread();
  return true;
}

bool ScriptEngine::StartRenderer() {
  if (renderer_ == nullptr) renderer_ = std::make_unique<graphics::Renderer>(app, services, layers);
  if (renderer_->Start()) return true;
  threadMissing_ = true;
  return false;
  // Lowering the renderer's priority below normal has no counterpart here:
  // it gets its share of the machine like every other thread.
}

bool ScriptEngine::StartPointerThread() {
  if (pointer_->Start()) return true;
  threadMissing_ = true;
  return false;
}

std::int32_t ScriptEngine::Variable(std::uint32_t n) const {
  if (n == 0 || n > variableCount_) return 0;
  return variables_[n].load(std::memory_order_relaxed);
}

void ScriptEngine::SetVariable(std::uint32_t n, std::int32_t value) {
  if (n == 0 || n > variableCount_) return;
  variables_[n].store(value, std::memory_order_relaxed);
}

bool ScriptEngine::StartMainScriptThread() {
  if (threadMissing_) return false;
  return StartAndWaitReady(
      mainThread_, [this] { MainThreadBody(); }, [this] { return app.ScriptThreadReady.load() != 0; },
      [this] { services.clock.SleepMs(1); });
}

void ScriptEngine::MainThreadBody() {
  ScriptContext context(0, services.clock);
  app.ModalBoxUp.store(0);
  app.ScriptThreadReady.store(1);
  services.clock.SleepMs(100);
  while (app.ScriptRunning.load() == 1) {
    StepScript(nullptr, context);
    services.clock.SleepMs(1);
  }
  services.window.PostClose();
  context.waitTimer.Stop();
}

bool ScriptEngine::StartSubThread(SpawnRecord& record) {
  const bool fromSpawn = &record == &spawn;
  {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    ++liveSubThreads_;
  }
  std::thread thread;
  if (!StartStdThread([this, &record, fromSpawn] { SubThreadBody(record, fromSpawn); }, thread)) {
    ThreadEnded();
    return false;
  }
  thread.detach();
  return true;
}

void ScriptEngine::SubThreadBody(SpawnRecord& record, bool fromSpawn) {
  StepSubThread(record, fromSpawn);
  // Last, once everything of the thread (its counter, its context and
  // their timer) is gone: at a count of 0 the engine may be destroyed.
  ThreadEnded();
}

void ScriptEngine::StepSubThread(SpawnRecord& record, bool fromSpawn) {
  // Shared so that a region this thread registers can tell, after the
  // thread has ended, that its counter is gone.
  const auto pc = std::make_shared<ProgramCounter>(record.entry.load());
  const std::int32_t id = record.id.load();
  ScriptContext context(id + 3, services.clock);
  context.pcOwner = pc;
  record.running.fetch_add(1);
  if (fromSpawn) app.SpawnBusy.store(0);  // the parameters are taken
  // The pointer tracker waits for its handlers to begin and to end.
  bool begun = false;
  const auto markBegun = [&] {
    if (begun) return;
    begun = true;
    record.begun.store(1);
    if (!fromSpawn) app.PointerWake.Notify();
  };

  std::atomic<std::int32_t>& ownDirty = dirty[context.Slot()];
  auto isDirty = [&] { return ownDirty.load() == 1; };

  if (app.ScriptRunning.load() == 1) {
    for (;;) {
      if (record.finish.load() == 1 && !isDirty()) break;
      // Past this check the step is taken, whatever is asked of the thread.
      markBegun();
      if (StepScript(pc.get(), context) == 0) break;
      services.clock.SleepMs(1);
      if (app.ScriptRunning.load() == 0) break;
    }
  }
  markBegun();
  services.clock.SleepMs(10);
  record.running.fetch_sub(1);
  if (!fromSpawn) app.PointerWake.Notify();
  // Uncommitted layer changes stay in the table for the next commit.
  if (isDirty()) ownDirty.store(0);
  context.waitTimer.Stop();
}

void ScriptEngine::ThreadEnded() {
  // Notified under the lock: once the count reaches 0 the engine may be
  // destroyed, and this thread touches nothing of it after unlocking.
  std::lock_guard<std::mutex> lock(threadsMutex_);
  --liveSubThreads_;
  threadsChanged_.notify_all();
}

}  // namespace ostrel::script
