// The install.ini values that name files and folders: each is joined to the
// disc's folder, the install folder or a title's folder, and must name
// something below it. A value that is absolute, names a drive or climbs out
// with ".." (IsEntryBelowFolder) would make an install read outside the disc
// and write outside the install folder, and an uninstall delete there; such
// an install.ini is refused before anything is marked, copied or deleted.
#pragma once

#include <span>
#include <string_view>

#include "core/app_state.h"
#include "core/text.h"
#include "settings/profile.h"

namespace ostrel::installer {

// What the values are checked for: an install of the parts chosen (status
// 1), or the removal of them by an uninstall or a rollback.
enum class PathsFor { Install, Removal };

// The disc's folder and the install folder, for the check of lengths: a
// value that would make a path longer than 259 bytes names no file.
struct PathFolders {
  std::string_view source;
  std::string_view install;
};

// The first value of the chosen parts of these titles (and of [M_install])
// that leaves its folder, or with folders given makes too long a path, as
// the message to show (CP932, naming the section and the key); empty when
// every value stays inside.
Text IniPathsProblem(settings::Profile& profile, const char* iniPath, std::span<const GameEntry> titles,
                     PathsFor use, const PathFolders* folders = nullptr);

}  // namespace ostrel::installer
