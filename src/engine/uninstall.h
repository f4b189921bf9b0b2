// Uninstall and rollback.
//
// RunUninstall removes titles wholly, or only their voice or music, by what
// each title's install.log lists and what the registry marks say: in normal
// mode the parts the uninstall dialog selected, in rollback mode exactly the
// parts an interrupted install left marked 2. It only ever deletes below a
// title's folder (a log entry that is absolute, names a drive or climbs out
// with ".." is skipped), and a rollback never deletes save files: it removes
// the save folder only when it is empty.
//
// RemoveInterruptedParts is the start-up side of the rollback: after a
// crash or a kill the marks of 2 are still there, and before the start-up
// repair resets them it removes what those parts copied, by the same rules.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/install_job.h"
#include "platform/platform.h"
#include "settings/profile.h"
#include "settings/reg_key.h"

namespace ostrel::installer {

enum class UninstallMode { Normal, Rollback };

// Works on app.TitleTable: in normal mode a part is removed when its status
// byte is 1; in rollback mode the status bytes are set from the marks first.
// Clears job.uninstalling at its end.
void RunUninstall(AppState& app, platform::Services& services, InstallJob& job, UninstallMode mode);

// What a start-up repair removed, and the files it could not ("PATH: WHY").
struct RepairReport {
  std::uint32_t removed = 0;
  Path firstRemoved;
  std::vector<std::string> left;
};

// Removes the files, folders and keys of every part of the titles of
// iniPath whose mark is 2, below the folder "Path" of the product key; reg
// is open on the company key. Nothing is asked or shown; what it did is
// returned for the log.
RepairReport RemoveInterruptedParts(platform::Files& files, settings::Profile& profile, settings::RegKey& reg,
                                    const char* iniPath);

// Whether a log entry (or an install.ini value) names a file below the
// folder it is joined to: not empty, not absolute, no drive or stream colon,
// no ".." among its parts (nor a part of dots and blanks that Windows may
// read as one); a lead byte counts as a character's first only before a
// byte that can be its second.
bool IsEntryBelowFolder(std::string_view entry);

}  // namespace ostrel::installer
