// The check that the installer's own disc is in its drive.
//
// Before an operation that reads from the disc (an install, an uninstall,
// starting a title, the document), the disc-mark file (DISK_MARK, relative
// to the installer's folder) must open; any disc of the set that carries
// the mark will do. While it does not, the user is asked to put the disc in
// (CDChkMsg) and may instead leave the installer: then QuitRequested is set
// for good, a dialog's confirmed install is forgotten (InstallBusy 2 becomes
// 0) and the main window is asked to close.
#pragma once

#include "core/app_state.h"
#include "platform/platform.h"

namespace ostrel::engine {

// Returns when the disc-mark file opens or the user chose to leave (at once
// when that has happened before).
void EnsureDiscPresent(AppState& app, platform::Services& services);

}  // namespace ostrel::engine
