// Waiting for every process of a run of the program.
//
// A start from a CD-ROM drive ends the disc instance at once; the menu it
// starts and the cleaner the menu starts at its end are detached. A tool
// that runs the program (preview, the benchmarks) adopts them as a
// subreaper, so that it can wait until the whole run is over and leave no
// process of it behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <vector>

namespace ostrel::tools {

// Makes the orphans of this process's descendants its own children.
void AdoptOrphans();

// The processes whose parent this process is now (zombies included).
std::vector<pid_t> ChildProcesses();

// Waits until this process has no child left. What is still running after
// `limit` is killed; returns how many were.
int ReapAll(std::chrono::milliseconds limit);

// Waits, without a limit, until this process has no child left. Returns
// the first exit code other than 0 among them (128 + the signal for one
// that was killed), or 0.
int WaitForAll();

}  // namespace ostrel::tools
