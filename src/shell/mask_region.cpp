/*
 * Scans a mask picture row by row and gathers each unbroken stretch of bright pixels into one
 * rectangle.
 */
#include "shell/mask_region.h"

#include <cstdint>

namespace ostrel::shell {

platform::WindowRegion MaskToRegion(const graphics::ImageBuffer& mask) {
  platform::WindowRegion region;
  if (mask.header() == nullptr) return region;
  const std::int32_t width = graphics::ImageWidth(mask);
  const std::int32_t height = graphics::ImageHeight(mask);
  if (width <= 0 || height <= 0) return region;

  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* p = graphics::PixelAt(mask, 0, y);
    std::int32_t runStart = -1;
    for (std::int32_t x = 0; x < width; ++x, p += 3) {
      // The division drops the remainder: a sum of 386 gives 128 and is dark, 387 gives 129 and is
      // bright.
      const bool bright = (p[0] + p[1] + p[2]) / 3 > kMaskDarkLimit;
      if (bright && runStart < 0) {
        runStart = x;
      } else if (!bright && runStart >= 0) {
        region.rects.push_back({runStart, y, x, y + 1});
        runStart = -1;
      }
    }
    // A run touching the right edge meets no dark pixel to end it, so it is closed here.
    if (runStart >= 0) region.rects.push_back({runStart, y, width, y + 1});
  }
  return region;
}

}  // namespace ostrel::shell
