#include "tools/play_prefix.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/ascii.h"
#include "platform/linux/processes.h"
#include "platform/shared/host_io.h"

extern char** environ;

namespace ostrel::tools {
namespace {

// The text of the section of HKLM\Software\Wine\Drives in system.reg.
std::string_view DrivesSection(std::string_view systemReg) {
  constexpr std::string_view kHeader = "[Software\\\\Wine\\\\Drives]";
  const std::size_t at = systemReg.find(kHeader);
  if (at == std::string_view::npos) return {};
  const std::size_t end = systemReg.find("\n[", at);
  return systemReg.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

// HKLM\Software\Wine\Drives in the 64-bit view, which Wine reads (a
// 32-bit tool's own view of HKLM\Software is its Wow6432Node).
constexpr const char* kDrivesKey = "HKLM\\Software\\Wine\\Drives";

std::string ValueName(char letter) { return std::string(1, static_cast<char>(letter - 'A' + 'a')) + ":"; }

// Whether a wine server runs for the prefix now: the lock file of its
// folder (server-DEVICE-INODE below $TMPDIR/.wine-UID or /tmp/.wine-UID, as
// Wine names it) is locked.
bool ServerRunning(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return false;
  char name[64];
  std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  const char* tmpdir = std::getenv("TMPDIR");
  for (const std::string& base : {std::string(tmpdir != nullptr ? tmpdir : "/tmp"), std::string("/tmp")}) {
    const std::string lock = base + "/.wine-" + std::to_string(getuid()) + "/" + name + "/lock";
    const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool locked = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    if (locked) return true;
  }
  return false;
}

// Waits until the prefix's wine server has ended.
void WaitForServer(const std::string& folder) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env = platform::PrefixEnvironment(std::move(env), folder);
  std::vector<std::string> args = {"wineserver", "-w"};
  std::vector<char*> argv = platform::PointerArray(args);
  std::vector<char*> envp = platform::PointerArray(env);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "wineserver", nullptr, nullptr, argv.data(), envp.data()) != 0) return;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::optional<PrefixDisc> PrefixDisc::Find(const std::string& folder, std::string& error) {
  const char* path = std::getenv("PATH");
  auto prefix = platform::FindWinePrefix(folder, path != nullptr ? path : "", error);
  if (!prefix) return std::nullopt;
  std::string systemReg = platform::HostFileText(prefix->folder + "/system.reg");
  auto drives = platform::PrefixDrives(prefix->folder, systemReg, platform::ReadProcMountInfo());
  return PrefixDisc(std::move(*prefix), std::move(drives), std::move(systemReg));
}

std::string PrefixDisc::Link(char letter) const {
  return prefix_.folder + "/dosdevices/" + static_cast<char>(letter - 'A' + 'a') + ":";
}

char PrefixDisc::FreeLetter() const {
  const std::string_view section = DrivesSection(systemReg_);
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const bool used = std::any_of(drives_.begin(), drives_.end(),
                                  [&](const platform::DriveEntry& e) { return e.letter == letter; });
    const std::string value = std::string("\"") + static_cast<char>(letter - 'A' + 'a') + ":\"=";
    const std::string link = Link(letter);
    if (!used && section.find(value) == std::string_view::npos && access(link.c_str(), F_OK) != 0 &&
        errno == ENOENT) {
      return letter;
    }
  }
  return 0;
}

bool PrefixDisc::Insert(char letter, const std::string& root, std::string& error) {
  const std::string link = Link(letter);
  if (symlink(root.c_str(), link.c_str()) != 0) {
    error = "cannot link " + link + ": " + std::strerror(errno);
    return false;
  }
  inserted_ = letter;
  // Wine reads the drives' types when its server starts: a server that the
  // import has started is let end, so that the titles' server reads them.
  // A server that ran before (the user's programs in the prefix) is left
  // alone; the letter serves a title there all the same.
  serverRan_ = ServerRunning(prefix_.folder);
  std::string said;
  if (platform::RunInPrefix(
          prefix_, {"reg", "add", kDrivesKey, "/v", ValueName(letter), "/d", "cdrom", "/f", "/reg:64"},
          said) == 0) {
    if (!serverRan_) WaitForServer(prefix_.folder);
    return true;
  }
  error = "cannot make " + ValueName(letter) + " a CD-ROM drive of the Wine prefix: " + said;
  std::string ignored;
  Eject(ignored);
  return false;
}

bool PrefixDisc::Eject(std::string& error) {
  if (inserted_ == 0) return true;
  const char letter = inserted_;
  inserted_ = 0;
  unlink(Link(letter).c_str());
  std::string said;
  if (platform::RunInPrefix(prefix_, {"reg", "delete", kDrivesKey, "/v", ValueName(letter), "/f", "/reg:64"},
                            said) == 0) {
    // Saved to system.reg, where the next look at the prefix reads it.
    if (!serverRan_) WaitForServer(prefix_.folder);
    return true;
  }
  error = "cannot take " + ValueName(letter) + " out of the Wine prefix's drives: " + said;
  return false;
}

}  // namespace ostrel::tools
