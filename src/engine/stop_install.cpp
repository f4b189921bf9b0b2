#include "engine/stop_install.h"

#include "engine/disc_check.h"
#include "engine/engine_ui.h"
#include "engine/uninstall.h"
#include "settings/profile.h"
#include "settings/reg_layout.h"

namespace ostrel::installer {
namespace {

namespace ini = settings::ini;

// How long the stop lets the worker settle before it rolls back.
constexpr std::uint32_t kBeforeRollbackMs = 500;

}  // namespace

bool PromptStopInstall(AppState& app, platform::Services& services, InstallJob& job) {
  const std::uint32_t elapsed = app.Progress.elapsedSeconds.load();
  job.worker.Pause();
  settings::Profile profile(services.files);
  const Text question = profile.Get(ini::InstallStopMsg, app.IniPath.c_str());
  if (!question.empty() && !AskYesNo(app, services, question.c_str(), true)) {
    EnsureDiscPresent(app, services);
    job.worker.Resume();
    // The time spent asking does not count.
    app.Progress.elapsedSeconds.store(elapsed);
    return false;
  }
  StopInstall(app, services, job);
  return true;
}

void StopInstall(AppState& app, platform::Services& services, InstallJob& job) {
  if (app.Install.load() == InstallPhase::Idle) {
    job.worker.Resume();
    return;
  }
  EnsureDiscPresent(app, services);
  // A worker that waits for a disc stops too, once the disc prompt is
  // answered: a stop the user confirmed is never dropped.
  CopyState state = job.copyState.load();
  while ((state == CopyState::Running || state == CopyState::WaitingForDisc) &&
         !job.copyState.compare_exchange_weak(state, CopyState::StopRequested)) {
  }
  if (state == CopyState::Running || state == CopyState::WaitingForDisc) {
    job.worker.Resume();
    // The install process turns Stopped back into Running once it has seen
    // it, so the end of the worker's thread is what tells that it stopped.
    while (job.worker.running.load() != 0) services.clock.SleepMs(1);
    return;
  }
  job.worker.Resume();
  if (state == CopyState::Stopped) {
    services.clock.SleepMs(kBeforeRollbackMs);
    RunUninstall(app, services, job, UninstallMode::Rollback);
  }
}

}  // namespace ostrel::installer
