// ostrel run PROGRAM [ARGUMENT ...]: the program started with this
// environment, and waited for with every process it starts. A start from a
// CD-ROM drive returns at once while the temporary copy plays the menu and
// the cleaner tidies up after it; a product's own CI runs the chain with
// this and reads the transcript once it returns.
#include <spawn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/reaper.h"

extern char** environ;

namespace ostrel::tools {

int RunCommand(int argc, char** argv) {
  if (argc < 1 || argv[0][0] == '-') {
    std::fputs("usage: ostrel run PROGRAM [ARGUMENT ...]\n", stderr);
    return 2;
  }
  AdoptOrphans();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
  if (spawned != 0) {
    std::fprintf(stderr, "ostrel run: cannot start %s: %s\n", argv[0], std::strerror(spawned));
    return 127;
  }
  return WaitForAll();
}

}  // namespace ostrel::tools
