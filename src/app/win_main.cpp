// The entry point of the Windows build: picks the backend, builds the App
// once and runs the launch sequence in the role the command line asks for.
//
// The command line is the text after the program name (GetCommandLineW,
// converted to CP932 with code page 932 whatever the system's ANSI code
// page), and the executable's companions are found beside it.
// OSTREL_PLATFORM=headless runs the automation and the transcript over the
// real files, registry and processes; anything else (unset, or "win32") is
// the real window.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/backend_run.h"
#include "platform/headless/headless_backend.h"
#include "platform/shared/host_io.h"
#include "platform/win32/win32_backend.h"
#include "platform/win32/win32_processes.h"

namespace {

// Exit code when the program cannot run at all (no usable backend).
constexpr int kNoBackend = 2;

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::optional<std::string> own = ostrel::platform::OwnCommandLine();
  if (!own) {
    // Only a start by hand can pass such a text: the program starts as if
    // it had none.
    std::fputs("install: the command line has a character without a CP932 form; it is ignored\n", stderr);
  }
  const std::string line = own.value_or("");
  const std::string platform = ostrel::platform::EnvironmentValue("OSTREL_PLATFORM").value_or("");
  if (platform == "headless") return ostrel::app::RunOn<ostrel::platform::headless::HeadlessBackend>(line);
  if (platform.empty() || platform == "win32") {
    return ostrel::app::RunOn<ostrel::platform::win32::Win32Backend>(line);
  }
  std::fprintf(stderr, "install: OSTREL_PLATFORM=%s is not a backend of this build (win32 or headless)\n",
               platform.c_str());
  return kNoBackend;
}
