/*
 * Carries one run on the headless backend from start to exit code. The backend comes first, since
 * its process service supplies the executable path and its services are lent to the App. It
 * outlives the App, and its Finish has the last word on the exit code.
 */
#include "app/headless_run.h"

#include <cstdio>
#include <memory>

#include "app/app.h"
#include "platform/headless/headless_backend.h"
#include "shell/command_line.h"

namespace ostrel::app {

shell::LaunchInput InputFor(const std::string& commandLine, platform::Processes& processes) {
  shell::LaunchInput input;
  input.commandLine = Text::Cut(commandLine);
  if (const std::optional<Text> self = processes.ExecutablePath()) {
    input.executablePath = *self;
  } else {
    std::fputs("install: the program's own folder lies on no drive of OSTREL_DRIVES; "
               "its companions cannot be found\n",
               stderr);
  }
  return input;
}

int RunHeadless(const std::string& commandLine) {
  std::string error;
  std::unique_ptr<platform::headless::HeadlessBackend> backend =
      platform::headless::HeadlessBackend::FromEnvironment(error);
  // Ends with 3 before Started, so a backend that could not be made gets neither Started nor
  // Finish.
  if (!backend) {
    std::fprintf(stderr, "install: %s\n", error.c_str());
    return 3;
  }
  const shell::LaunchInput input = InputFor(commandLine, backend->services().processes);
  // The role is parsed from input.commandLine, the same text the App receives.
  backend->Started(shell::RoleName(shell::ParseCommandLine(input.commandLine.view()).role),
                   input.commandLine.c_str());
  int exitCode = 0;
  {
    // The App goes (stopping the engine's threads) before the run ends.
    App app(backend->services());
    exitCode = app.Run(input);
  }
  return backend->Finish(exitCode);
}

}  // namespace ostrel::app
