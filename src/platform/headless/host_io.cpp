/*
 * Reads and writes whole files through POSIX descriptors, repeating any read or write that a
 * signal interrupts.
 */
#include "platform/headless/host_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ostrel::platform::headless {

bool ReadHostText(const std::string& path, std::string& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char chunk[8192];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // A read error gives false but leaves the part already read in out; a failed open leaves out
    // untouched.
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  return ok;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes also counts as refused, since repeating it might never get further.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace ostrel::platform::headless
