// The install process: carries out the install the install dialogs prepared.
//
// For every title chosen it marks the parts as being installed (2) in the
// registry, creates the destination folders, fills the InstallJob with the
// title's discs, files and folders, runs the copy worker on its own thread
// and waits for that title's worker to finish or stop. When every title is
// copied it confirms the marks (1), rescans the installed state, offers the
// DirectX setup when the system's level is below the product's, asks for
// the game disc and shows the closing message. A stop leaves the marks at 2
// and prepares the rollback, which the script then runs.
//
// It runs on the script thread that executes the install operation and
// blocks it; the other script thread and the window stay live, so the user
// can ask to stop (PromptStopInstall). Before anything is marked or copied
// it refuses an install.ini whose titles exceed what a job holds, or that
// names files outside its folders (ini_paths.h); install.ini is read once
// for the whole run.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "core/app_state.h"
#include "core/install_job.h"
#include "core/thread_start.h"
#include "platform/platform.h"
#include "settings/profile.h"

namespace ostrel::installer {

// result is 1 when the install completed, 0 when it was not prepared,
// refused, stopped or failed. The return value is false when it refused to
// start or no worker thread could be made.
bool RunInstall(AppState& app, platform::Services& services, InstallJob& job, std::uint8_t& result,
                const ThreadStarter& startThread = StartStdThread);

// Why the chosen titles cannot be installed as install.ini describes them
// (a title with more than 10 discs, 100 files or 100 folders with its voice
// and music folders, or a count above 255), as the message to show (CP932,
// naming the title's section and the key); empty when they can.
Text InstallLimitsProblem(const AppState& app, settings::Profile& profile);

}  // namespace ostrel::installer
