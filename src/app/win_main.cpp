// The entry point of the Windows build: picks the backend, builds the App
// once and runs the launch sequence in the role the command line asks for.
//
// The command line is the text after the program name, as WinMain gets it
// (CP932 under the Japanese code page), and the executable's companions are
// found beside it. OSTREL_PLATFORM=headless runs the automation and the
// transcript over the real files, registry and processes; anything else
// (unset, or "win32") is the real window.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/headless_run.h"
#include "platform/win32/win32_backend.h"

namespace {

// Exit code when the program cannot run at all (no usable backend).
constexpr int kNoBackend = 2;

int RunWin32(const std::string& commandLine, HINSTANCE instance) {
  std::string error;
  std::unique_ptr<ostrel::platform::win32::Win32Backend> backend =
      ostrel::platform::win32::Win32Backend::FromEnvironment(instance, error);
  if (!backend) {
    std::fprintf(stderr, "install: %s\n", error.c_str());
    return 3;
  }
  const ostrel::shell::LaunchInput input = ostrel::app::InputFor(commandLine, backend->services().processes);
  int exitCode = 0;
  {
    ostrel::app::App app(backend->services());
    exitCode = app.Run(input);
    // Threads still waiting for a box or a dialog are let go, so the App
    // can stop them.
    backend->LoopEnded();
  }
  return exitCode;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  const std::string line = commandLine != nullptr ? commandLine : "";
  const char* chosen = std::getenv("OSTREL_PLATFORM");
  const std::string_view platform = chosen != nullptr && *chosen != '\0' ? chosen : "win32";
  if (platform == "headless") return ostrel::app::RunHeadless(line);
  if (platform == "win32") return RunWin32(line, instance);
  std::fprintf(stderr, "install: OSTREL_PLATFORM=%s is not a backend of this build (win32 or headless)\n", chosen);
  return kNoBackend;
}
