#include "shell/cleaner.h"

#include "core/text.h"

namespace ostrel::shell {

int RunCleaner(platform::Files& files, platform::Clock& clock, std::string_view executableName) {
  const Text temp = files.TempFolder();
  const std::string_view names[] = {executableName, "install.ini", "install.dat"};
  Path paths[3];
  for (int i = 0; i < 3; ++i) {
    // A path that does not fit stays empty, and deleting it simply fails.
    if (!paths[i].Join(temp.view(), names[i])) paths[i].Clear();
  }
  int pass = 0;
  while (pass < kCleanerPasses) {
    ++pass;
    clock.SleepMs(kCleanerPauseMs);
    bool all = true;
    for (const Path& path : paths) {
      if (path.empty() || !files.RemoveFile(path.c_str())) all = false;
    }
    if (all) break;
  }
  return pass;
}

}  // namespace ostrel::shell
