#include "platform/linux/disc_changer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/case_folding.h"
#include "platform/linux/drive_map.h"

namespace ostrel::platform {
namespace {

// The host path of names below root, each taken in other case where the
// exact name is missing; none when one is missing in every case.
std::optional<std::string> FindBelow(const std::string& root, const std::vector<std::string>& names) {
  std::string path = root;
  for (const std::string& name : names) {
    struct stat st {};
    if (const std::string exact = path + "/" + name; lstat(exact.c_str(), &st) == 0) {
      path = exact;
      continue;
    }
    const auto match = FindEntryIgnoringCase(path, name);
    if (!match) return std::nullopt;
    path += "/" + *match;
  }
  return path;
}

// Whether the file at path begins with prefix (for an empty prefix: whether
// it is a file that opens).
bool BeginsWith(const std::string& path, std::string_view prefix) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool matches = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string head(prefix.size(), '\0');
  std::size_t got = 0;
  while (matches && got < head.size()) {
    const ssize_t n = read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  return matches && got == prefix.size() && head == prefix;
}

// Points link at target in one step.
bool ReplaceLink(const std::string& target, const std::string& link) {
  const std::string fresh = link + "." + std::to_string(getpid()) + ".new";
  unlink(fresh.c_str());
  if (symlink(target.c_str(), fresh.c_str()) != 0) return false;
  if (rename(fresh.c_str(), link.c_str()) == 0) return true;
  unlink(fresh.c_str());
  return false;
}

}  // namespace

std::vector<std::string> DiscChanger::Discs() const {
  std::vector<std::string> discs;
  for (int n = 1;; ++n) {
    const std::string disc = folder_ + "/disc" + std::to_string(n);
    struct stat st {};
    if (stat(disc.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break;
    discs.push_back(disc);
  }
  return discs;
}

bool DiscChanger::Insert(const std::vector<std::string>& names, std::string_view discName) const {
  const std::vector<std::string> discs = Discs();
  for (std::size_t i = 0; i < discs.size(); ++i) {
    const auto file = FindBelow(discs[i], names);
    if (!file || !BeginsWith(*file, discName)) continue;
    return ReplaceLink("disc" + std::to_string(i + 1), DriveRoot());
  }
  return false;
}

bool MakeDiscChanger(const std::string& folder, const std::vector<std::string>& discRoots,
                     std::string& error) {
  for (std::size_t i = 0; i < discRoots.size(); ++i) {
    const std::string link = folder + "/disc" + std::to_string(i + 1);
    if (symlink(discRoots[i].c_str(), link.c_str()) != 0) {
      error = "cannot make " + link + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!discRoots.empty() && symlink("disc1", (folder + "/drive").c_str()) != 0) {
    error = "cannot make " + folder + "/drive: " + std::strerror(errno);
    return false;
  }
  return true;
}

std::unique_ptr<DiscChanger> DiscChangerFromEnvironment() {
  const char* value = std::getenv("OSTREL_DISC_CHANGER");
  const auto folder = NormalizeHostPath(value != nullptr ? value : "");
  if (!folder) return nullptr;
  return std::make_unique<DiscChanger>(*folder);
}

}  // namespace ostrel::platform
