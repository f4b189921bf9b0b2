#include "platform/headless/bmp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "graphics/bitmap_file.h"
#include "platform/headless/host_io.h"

namespace ostrel::platform::headless {

bool WriteBmp24(const std::string& path, const FrameView& frame, std::string& error) {
  const std::vector<std::uint8_t> bytes = graphics::EncodeBitmap(frame);
  if (bytes.empty()) {
    error = "the frame cannot be written as a BMP file";
    return false;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(fd, bytes.data(), bytes.size());
  const bool ok = close(fd) == 0 && written;
  if (!ok) error = "cannot write \"" + path + "\"";
  return ok;
}

}  // namespace ostrel::platform::headless
