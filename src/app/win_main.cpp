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

#include "app/backend_run.h"
#include "platform/headless/headless_backend.h"
#include "platform/win32/win32_backend.h"

namespace {

// Exit code when the program cannot run at all (no usable backend).
constexpr int kNoBackend = 2;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  const std::string line = commandLine != nullptr ? commandLine : "";
  const char* chosen = std::getenv("OSTREL_PLATFORM");
  const std::string_view platform = chosen != nullptr && *chosen != '\0' ? chosen : "win32";
  if (platform == "headless") return ostrel::app::RunOn<ostrel::platform::headless::HeadlessBackend>(line);
  if (platform == "win32") return ostrel::app::RunOn<ostrel::platform::win32::Win32Backend>(line);
  std::fprintf(stderr, "install: OSTREL_PLATFORM=%s is not a backend of this build (win32 or headless)\n",
               chosen);
  return kNoBackend;
}
