// The program's entry point: picks the backend, builds the App once and runs
// the launch sequence in the role the command line asks for.
//
// On Linux the command line of the roles is the program's arguments joined
// by single blanks, and the executable's companions are found beside it
// (its folder, in drive form, is where a normal start takes them from).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/headless_run.h"
#include "core/cp932.h"
#include "platform/gtk/gtk_backend.h"

namespace {

// Exit code when the program cannot run at all (no usable backend).
constexpr int kNoBackend = 2;

// The arguments joined by single blanks, as the core's CP932 text: a
// "path/" folder with Japanese names arrives as the system would hand it.
std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line.push_back(' ');
    line.append(argv[i]);
  }
  std::string cp932;
  if (ostrel::Utf8ToCp932(line, cp932)) return cp932;
  std::fputs("install: the command line holds characters the CP932 code page cannot hold; "
             "it is taken as it stands\n",
             stderr);
  return line;
}

int RunGtk(const std::string& commandLine) {
  std::string error;
  std::unique_ptr<ostrel::platform::gtk::GtkBackend> backend =
      ostrel::platform::gtk::GtkBackend::FromEnvironment(error);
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

int main(int argc, char** argv) {
  const std::string commandLine = JoinArguments(argc, argv);
  const char* chosen = std::getenv("OSTREL_PLATFORM");
  const std::string_view platform = chosen != nullptr && *chosen != '\0' ? chosen : "gtk";
  if (platform == "headless") return ostrel::app::RunHeadless(commandLine);
  if (platform == "gtk") return RunGtk(commandLine);
  std::fprintf(stderr, "install: OSTREL_PLATFORM=%s is not a backend (gtk or headless)\n", chosen);
  return kNoBackend;
}
