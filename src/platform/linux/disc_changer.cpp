#include "platform/linux/disc_changer.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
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

bool IsEmptyFolder(const std::string& path) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(folder);
  return empty;
}

bool Exchange(const std::string& a, const std::string& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

std::vector<std::string> DiscChanger::Slots() const {
  std::vector<std::string> slots;
  for (int n = 1;; ++n) {
    const std::string slot = folder_ + "/disc" + std::to_string(n);
    struct stat st {};
    if (stat(slot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break;
    slots.push_back(slot);
  }
  return slots;
}

bool DiscChanger::Insert(const std::vector<std::string>& names, std::string_view discName) const {
  const std::vector<std::string> slots = Slots();
  // The disc in the drive is the one whose slot is empty.
  std::size_t in = slots.size();
  for (std::size_t i = 0; i < slots.size() && in == slots.size(); ++i) {
    if (IsEmptyFolder(slots[i])) in = i;
  }
  const std::string drive = DriveRoot();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const auto file = FindBelow(i == in ? drive : slots[i], names);
    if (!file || !BeginsWith(*file, discName)) continue;
    if (i == in) return true;
    // The disc in the drive back to its slot, then this one in.
    if (in != slots.size() && !Exchange(drive, slots[in])) return false;
    return Exchange(drive, slots[i]);
  }
  return false;
}

bool MakeDiscChanger(const std::string& folder, std::string& error) {
  const std::string drive = folder + "/drive";
  if (mkdir(drive.c_str(), 0700) != 0 || !Exchange(drive, folder + "/disc1")) {
    error = "cannot put the first disc into " + drive + ": " + std::strerror(errno);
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
