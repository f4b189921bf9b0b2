/*
 * Classifies a path as folder, image or neither, compares an image's length with what its volume
 * descriptor declares, resolves a CUE sheet to its data file, and mounts an image through a forked
 * child that serves it over FUSE. The path checks open a file only for the length of the call. In
 * Mount, parent and child are linked by three signs: the folder turning into a mount point, the
 * child's exit, and a text file beside the folder with the child's output. Afterwards the child's
 * pid is the claim on the mount, and -1 means there is nothing left to end.
 */
#include "tools/disc_image.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/ascii.h"
#include "core/byte_order.h"
#include "tools/iso_server.h"
#include "tools/iso_volume.h"

namespace ostrel::tools {
namespace {

// Empty lines are skipped, so a trailing blank line does not hide the message; a missing or empty
// file gives an empty string.
std::string LastLine(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

}  // namespace

// Links are followed. Only a regular file is opened, since opening a FIFO could block; one that
// exists but cannot be opened is NoImage, not Missing.
DiscKind KindOfDisc(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return DiscKind::Missing;
  if (S_ISDIR(st.st_mode)) return DiscKind::Folder;
  if (!S_ISREG(st.st_mode)) return DiscKind::NoImage;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return DiscKind::NoImage;
  const bool image = LayoutOf(fd).has_value();
  close(fd);
  return image ? DiscKind::Image : DiscKind::NoImage;
}

std::string ImageDamage(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const auto layout = LayoutOf(fd);
  // The volume's size in logical blocks (both-endian; the little-endian half
  // first) at 80, the block's size at 128.
  unsigned char field[50] = {};
  struct stat st {};
  // One read of 50 bytes covers offsets 80 to 129, so the block size at 128 lies at field + 48.
  const bool read = layout && pread(fd, field, sizeof field, layout->descriptor + 80) == sizeof field &&
                    fstat(fd, &st) == 0;
  close(fd);
  if (!read) return "its volume descriptor cannot be read";
  const std::uint64_t blocks = ReadLe32(field);
  const std::uint64_t blockBytes = ReadLe16(field + 48);
  if (blockBytes == 0 || 2048 % blockBytes != 0) return "its volume descriptor gives no valid block size";
  const std::uint64_t sectors = blocks * blockBytes / 2048;
  // Volume sectors hold 2048 data bytes but may take more in the file: 1000 blocks of 2048 bytes
  // need 2,048,000 bytes in an .iso and 2,352,000 in a raw BIN.
  const std::uint64_t needed = static_cast<std::uint64_t>(layout->sectorBytes) * sectors;
  if (static_cast<std::uint64_t>(st.st_size) >= needed) return {};
  return "the image is cut short (" + std::to_string(st.st_size) + " bytes of its " + std::to_string(needed) +
         ")";
}

std::optional<std::string> CueDataFile(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || !EqualsIgnoringAsciiCase(std::string_view(path).substr(dot), ".cue")) {
    return std::nullopt;
  }
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (!EqualsIgnoringAsciiCase(keyword, "FILE")) continue;
    // FILE "name with blanks" BINARY, or FILE name BINARY.
    std::string name;
    const std::size_t open = line.find('"');
    const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close != std::string::npos) {
      name = line.substr(open + 1, close - open - 1);
    } else {
      words >> name;
    }
    if (name.empty()) return std::nullopt;
    if (name[0] == '/') return name;
    const std::size_t slash = path.rfind('/');
    // The slash stays with the folder part: "discs/a.cue" naming "a.bin" gives "discs/a.bin", and
    // a bare "a.cue" gives "a.bin".
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
  }
  return std::nullopt;
}

bool IsMountPoint(const std::string& folder) {
  struct stat self {
  }, parent{};
  return stat(folder.c_str(), &self) == 0 && stat((folder + "/..").c_str(), &parent) == 0 &&
         self.st_dev != parent.st_dev;
}

std::optional<MountedImage> MountedImage::Mount(const std::string& image, const std::string& folder,
                                                std::string& error) {
  const std::string said = folder + ".said";
  // Taken before the fork so that the child can tell whether its parent died before the death
  // signal was set; no signal would come for that.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start the image's file system: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (pid == 0) {
    // Should this process die before it unmounts, the server unmounts. A
    // session of its own: Ctrl+C in the terminal is for the menu, not for
    // the disc under it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    setsid();
    prctl(PR_SET_NAME, "ostrel-iso");  // what ps and top call it
    const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (none >= 0) dup2(none, 0);
    // Nothing of the parent's stays open here (a pipe its reader waits on).
    close_range(3, ~0u, 0);
    // Opened only after close_range, which would close this descriptor too.
    const int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "cannot open the image: %s\n", std::strerror(errno));
      _exit(1);
    }
    std::string why;
    const std::optional<IsoVolume> volume = IsoVolume::Open(fd, why);
    if (!volume) {
      std::fprintf(stderr, "cannot read the image: %s\n", why.c_str());
      _exit(1);
    }
    std::fflush(stderr);
    // _exit, because the child is a copy of the parent: a normal exit would run the parent's exit
    // handlers and write out its buffered output a second time.
    _exit(ServeVolume(*volume, folder, image));
  }
  // Mounted once the folder is a file system of its own; the server ends
  // at once on an image it cannot read.
  for (;;) {
    if (IsMountPoint(folder)) {
      unlink(said.c_str());
      return MountedImage(folder, pid);
    }
    int status = 0;
    // A match means the server ended without a mount; this call also reaps it, and its message is
    // complete by now.
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  error = LastLine(said);
  if (error.empty()) error = "the image could not be mounted";
  unlink(said.c_str());
  return std::nullopt;
}

MountedImage::MountedImage(MountedImage&& other) noexcept
    : folder_(std::move(other.folder_)), pid_(other.pid_) {
  // The moved-from object's destructor still calls Unmount, which must not end the server that now
  // belongs to the new owner.
  other.pid_ = -1;
}

bool MountedImage::Unmount() {
  if (pid_ < 0) return true;
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Makes a later call, such as the destructor's, return at once instead of signalling a pid the
  // system may have given to another process.
  pid_ = -1;
  return !IsMountPoint(folder_);
}

}  // namespace ostrel::tools
