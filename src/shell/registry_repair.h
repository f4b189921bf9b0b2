// The start-up repair of the registry marks of interrupted installs.
//
// An install writes a title's marks as 2 before it copies and confirms them
// as 1 at the end; a mark still 2 at the next start belongs to a run that
// was cut off (a crash, a power loss). The repair turns each such mark back
// to 0 and removes the key of a title whose game part is not installed, so
// the menu never offers an additional install over half a title.
#pragma once

#include "engine/uninstall.h"
#include "settings/profile.h"
#include "settings/reg_key.h"

namespace ostrel::shell {

// Reads the titles from iniPath (InstNo_COUNT, InstNo_%d and per title
// GAME_FOLDER and GAME_NO), opens reg on the company key below the current
// user's root and closes it again at the end. Before a mark of 2 is reset,
// what its part copied is removed, as a rollback would have removed it: a
// mark of 0 would leave those files to no uninstall at all. Returns what
// was removed and what could not be, for the log.
installer::RepairReport RepairInterruptedInstalls(platform::Files& files, settings::Profile& profile,
                                                  settings::RegKey& reg, const char* iniPath);

}  // namespace ostrel::shell
