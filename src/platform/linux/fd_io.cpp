/*
 * Repeats read() or write() from the byte count reached so far until the request is met, the file
 * ends or an error stops it.
 */
#include "platform/linux/fd_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace ostrel::platform {

bool ReadFully(int fd, void* buffer, std::size_t size, std::size_t& done) {
  done = 0;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (done < size) {
    // ssize_t could not report a larger count.
    const std::size_t want = std::min<std::size_t>(size - done, SSIZE_MAX);
    const ssize_t n = read(fd, bytes + done, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // The end of the file still counts as success, so callers must compare done with size.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteFully(int fd, const void* buffer, std::size_t size) {
  std::size_t done = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  while (done < size) {
    const std::size_t want = std::min<std::size_t>(size - done, SSIZE_MAX);
    const ssize_t n = write(fd, bytes + done, want);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, as retrying without progress could loop forever.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace ostrel::platform
