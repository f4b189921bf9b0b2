// The install flow the menu script's install operation runs.
//
// PrepareInstall loads the titles, lets the user choose where and what to
// install (the install menu when nothing is installed yet, else the
// additional install list P_MSG into the folder of the earlier install),
// checks the room, the installer's disc and the destination drive, and
// leaves the choices for RunInstall: the status bytes of the title table,
// Progress.overallNeededUnits, InstallFolder and the install Ready.
// It copies nothing.
#pragma once

#include "core/app_state.h"
#include "platform/platform.h"
#include "settings/profile.h"

namespace ostrel::dialogs {

// True when an install is ready for RunInstall (Ready). Entered while an
// install is under way (InstallUnderWay) it does nothing and returns false.
bool PrepareInstall(AppState& app, platform::Services& services);

// Whether the install menu offers the custom install: some title is not
// hidden (INSTALL_ON other than 2), and a single title has both voice and
// music data.
bool OffersCustomInstall(const AppState& app, settings::Profile& profile);

// The destination drive's check: false (after its warning, the install Idle)
// when it is not a local hard disk; a network drive is warned about and
// accepted.
bool CheckDestinationDrive(AppState& app, platform::Services& services);

}  // namespace ostrel::dialogs
