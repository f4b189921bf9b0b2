// One run of the program on a backend, for every entry point: each backend
// has the same shape (see their headers):
//   static std::unique_ptr<Backend> FromEnvironment(std::string& error);
//   Services& services();
//   void Started(std::string_view role, const char* commandLine);
//   void LoopEnded();
//   int Finish(int exitCode);
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "app/app.h"
#include "platform/platform.h"
#include "shell/command_line.h"
#include "shell/launch.h"

namespace ostrel::app {

// What the launch sequence starts from: the command line (CP932, the text
// after the program name) and the running executable in drive form.
shell::LaunchInput InputFor(const std::string& commandLine, platform::Processes& processes);

template <class Backend>
int RunOn(const std::string& commandLine) {
  std::string error;
  std::unique_ptr<Backend> backend = Backend::FromEnvironment(error);
  if (!backend) {
    std::fprintf(stderr, "install: %s\n", error.c_str());
    return 3;
  }
  const shell::LaunchInput input = InputFor(commandLine, backend->services().processes);
  backend->Started(shell::RoleName(shell::ParseCommandLine(input.commandLine.view()).role),
                   input.commandLine.c_str());
  int exitCode = 0;
  {
    // The App goes (stopping the engine's threads) before the run ends.
    App app(backend->services());
    exitCode = app.Run(input);
    // Threads still waiting for a box or a dialog are let go, so the App
    // can stop them.
    backend->LoopEnded();
  }
  return backend->Finish(exitCode);
}

}  // namespace ostrel::app
