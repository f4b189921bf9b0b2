// The cleaner role: removes the temporary copy's files once it has ended.
//
// The temporary copy starts the disc's executable with "del" as its window
// goes away; that process tries once a second, for ten passes at most, to
// delete the executable, install.ini and install.dat from the temporary
// folder, so that a copy still ending (or a file another program has open)
// gets time to let go. It needs no settings, no window and no mutex.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace ostrel::shell {

inline constexpr int kCleanerPasses = 10;
inline constexpr unsigned kCleanerPauseMs = 1000;

// Runs the passes and returns how many it took. executableName is the
// program's own file name ("install" here, "install.exe" on Windows). Every
// deletion is tried in every pass; the loop ends after a pass in which all
// three succeeded. A file removed in an earlier pass fails to delete in the
// later ones, so after a partial success all ten passes run.
int RunCleaner(platform::Files& files, platform::Clock& clock, std::string_view executableName);

}  // namespace ostrel::shell
