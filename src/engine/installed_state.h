// The installed-state scan: what of the product is installed, in one byte.
//
// It reads the titles from install.ini and their marks from the registry and
// sets InstalledState: 0 when no title's game part is installed, 1 when some
// is and every title is complete (its game part, and its voice and music
// parts where it has them), 2 when some is and some title is not complete.
// A mark of 2 (an install that was interrupted) counts as installed. When
// nothing is installed it also removes the product's registry keys that have
// nothing left below them. It runs at start-up, after every completed install
// and after every uninstall or rollback; the menu script, the install menu and
// the loader read its result.
#pragma once

#include "core/app_state.h"
#include "settings/profile.h"
#include "settings/reg_key.h"

namespace ostrel::installer {

// The most titles the scan looks at; an InstNo_COUNT beyond it is read as
// this many.
inline constexpr int kMaxScannedTitles = 255;

// Reads install.ini at app.IniPath. When InstNo_COUNT is 0 or less
// (missing, say) InstalledState keeps its value and no key is removed.
void ScanInstalledState(AppState& app, settings::Profile& profile, settings::RegKey& reg);

}  // namespace ostrel::installer
