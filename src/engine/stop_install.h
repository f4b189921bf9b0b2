// The stop of a running install.
//
// PromptStopInstall pauses the copy worker and asks whether to stop;
// StopInstall stops the worker (or, when it has already failed, rolls the
// install back). The main window calls PromptStopInstall for a close during
// an install, the script through its stop operation.
#pragma once

#include "core/app_state.h"
#include "core/install_job.h"
#include "platform/platform.h"

namespace ostrel::installer {

// True when the install is being stopped, false when the user chose to go on.
bool PromptStopInstall(AppState& app, platform::Services& services, InstallJob& job);

// Stops the worker the stop prompt has paused, and resumes it either way.
void StopInstall(AppState& app, platform::Services& services, InstallJob& job);

}  // namespace ostrel::installer
