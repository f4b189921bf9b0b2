// What the program's entry points share: the launch input from the command
// line and the running executable, and the whole run on the headless
// backend (OSTREL_PLATFORM=headless), which both builds have.
#pragma once

#include <string>

#include "platform/platform.h"
#include "shell/launch.h"

namespace ostrel::app {

// The launch sequence's input: the command line (CP932, the text after the
// program name) and the running executable in drive form.
shell::LaunchInput InputFor(const std::string& commandLine, platform::Processes& processes);

// The program on the headless backend; returns the process exit code.
int RunHeadless(const std::string& commandLine);

}  // namespace ostrel::app
