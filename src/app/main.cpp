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

#include "app/backend_run.h"
#include "core/cp932.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/headless/headless_backend.h"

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
  std::fputs(
      "install: the command line holds characters the CP932 code page cannot hold; "
      "it is taken as it stands\n",
      stderr);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string commandLine = JoinArguments(argc, argv);
  const char* chosen = std::getenv("OSTREL_PLATFORM");
  const std::string_view platform = chosen != nullptr && *chosen != '\0' ? chosen : "gtk";
  if (platform == "headless")
    return ostrel::app::RunOn<ostrel::platform::headless::HeadlessBackend>(commandLine);
  if (platform == "gtk") return ostrel::app::RunOn<ostrel::platform::gtk::GtkBackend>(commandLine);
  std::fprintf(stderr, "install: OSTREL_PLATFORM=%s is not a backend (gtk or headless)\n", chosen);
  return kNoBackend;
}
