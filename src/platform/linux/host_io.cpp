/*
 * Implements host file access and process exit directly on POSIX descriptors. Files are opened
 * with O_CLOEXEC, so programs started by exec do not inherit them. Whole-buffer writes go through
 * WriteFully, while reading loops here because the size is not known beforehand.
 */
#include "platform/shared/host_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/fd_io.h"

namespace ostrel::platform {
namespace {

// A descriptor opened with O_APPEND: one write() lands whole at the end.
class PosixAppendFile final : public AppendFile {
 public:
  PosixAppendFile(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~PosixAppendFile() override {
    // Standard error is only borrowed and must stay open for the rest of the process.
    if (owned_) close(fd_);
  }
  PosixAppendFile(const PosixAppendFile&) = delete;
  PosixAppendFile& operator=(const PosixAppendFile&) = delete;
  bool Append(const void* data, std::size_t size) override { return WriteFully(fd_, data, size); }

 private:
  const int fd_;
  const bool owned_;
};

}  // namespace

bool ReadHostFile(const std::string& path, std::string& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A failed open leaves out as it was; a failed read leaves the bytes read so far in it.
  out.clear();
  char chunk[8192];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  return ok;
}

bool WriteHostFile(const std::string& path, const void* data, std::size_t size) {
  // O_TRUNC empties an existing file before the first write, so a failure later leaves it cut
  // short.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteFully(fd, data, size);
  // close comes first in the test so that it runs even after a failed write; it can also report a
  // delayed write error.
  return close(fd) == 0 && written;
}

std::unique_ptr<AppendFile> AppendFile::Open(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PosixAppendFile>(fd, true);
}

std::unique_ptr<AppendFile> AppendFile::StandardError() {
  return std::make_unique<PosixAppendFile>(STDERR_FILENO, false);
}

// _exit skips atexit handlers, static destructors and the flushing of stdio buffers.
void EndProcessNow(int exitCode) { _exit(exitCode); }

}  // namespace ostrel::platform
