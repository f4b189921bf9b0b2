/*
 * Gathers what the launch sequence starts from; when the executable's path cannot be found,
 * executablePath keeps its default, a message goes to stderr and the run continues.
 */
#include "app/backend_run.h"

namespace ostrel::app {

shell::LaunchInput InputFor(const std::string& commandLine, platform::Processes& processes) {
  shell::LaunchInput input;
  input.commandLine = Text::Cut(commandLine);
  if (const std::optional<Text> self = processes.ExecutablePath()) {
    input.executablePath = *self;
  } else {
    std::fputs(
        "install: the program's own folder lies on no drive of OSTREL_DRIVES; "
        "its companions cannot be found\n",
        stderr);
  }
  return input;
}

}  // namespace ostrel::app
