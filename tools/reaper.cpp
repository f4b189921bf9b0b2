/*
 * Waits for whole process trees whose middle members may exit early. Once this process is a
 * subreaper, descendants that lose their parent become its children, so waitpid(-1) sees them;
 * AdoptOrphans therefore has to run before any of them is orphaned. The timed wait polls, and only
 * at its limit reads /proc to learn whom to kill.
 */
#include "tools/reaper.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace ostrel::tools {

void AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

std::vector<pid_t> ChildProcesses() {
  std::vector<pid_t> children;
  const std::string self = std::to_string(getpid());
  std::error_code ec;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string stat = text.str();
    // The parent is the fourth field, after the name in parentheses.
    const std::size_t close = stat.rfind(')');
    // The name may itself hold spaces or parentheses, so the last ) ends it. In "41 (a) b) S 7"
    // the text from close + 2 is "S 7": state S, parent 7.
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state, parent;
    fields >> state >> parent;
    if (parent == self) children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

int ReapAll(std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    // Goes round again without sleeping, so children that have already ended are cleared in one
    // burst.
    if (pid > 0) continue;
    if (pid < 0 && errno == ECHILD) return 0;
    if (Clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int killed = 0;
  for (const pid_t child : ChildProcesses()) {
    if (kill(child, SIGKILL) == 0) ++killed;
  }
  int status = 0;
  while (waitpid(-1, &status, 0) > 0) {
  }
  return killed;
}

int WaitForAll() {
  int first = 0;
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      return first;
    }
    int code = 0;
    if (WIFEXITED(status)) code = WEXITSTATUS(status);
    // SIGKILL, signal 9, gives 137.
    if (WIFSIGNALED(status)) code = 128 + WTERMSIG(status);
    if (first == 0) first = code;
  }
}

}  // namespace ostrel::tools
