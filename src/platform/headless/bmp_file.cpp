/*
 * Encodes the whole frame in memory before it touches the host path, so a frame that cannot be
 * encoded fails with its own message and no file is written.
 */
#include "platform/headless/bmp_file.h"

#include <cstring>
#include <vector>

#include "graphics/bitmap_file.h"
#include "platform/shared/host_io.h"

namespace ostrel::platform::headless {

bool WriteBmp24(const std::string& path, const FrameView& frame, std::string& error) {
  const std::vector<std::uint8_t> bytes = graphics::EncodeBitmap(frame);
  if (bytes.empty()) {
    error = "the frame cannot be written as a BMP file";
    return false;
  }
  const bool ok = WriteHostFile(path, bytes.data(), bytes.size());
  if (!ok) error = "cannot write \"" + path + "\"";
  return ok;
}

}  // namespace ostrel::platform::headless
