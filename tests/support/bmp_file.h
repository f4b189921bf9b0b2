// A 24-bit bottom-up BMP file built in memory, for tests that hand pictures
// to the program; the bytes are the program's own BMP writer's.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/bitmap_file.h"
#include "platform/platform.h"

namespace ostrel::test {

// 0xRRGGBB.
using Colour = std::uint32_t;
inline constexpr Colour kBlack = 0x000000;
inline constexpr Colour kWhite = 0xFFFFFF;
inline constexpr Colour kRed = 0xFF0000;
inline constexpr Colour kGreen = 0x00FF00;
inline constexpr Colour kBlue = 0x0000FF;
inline constexpr Colour kGray = 0x808080;

// A 24-bit bottom-up BMP file whose pixel (x, y), y from the top, is at(x, y).
inline std::vector<std::uint8_t> BmpFile(int width, int height, const std::function<Colour(int, int)>& at) {
  graphics::ImageBuffer image = graphics::CreateImage(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = graphics::PixelAt(image, 0, y);
    for (int x = 0; x < width; ++x, p += 3) {
      const Colour c = at(x, y);
      p[0] = static_cast<std::uint8_t>(c);
      p[1] = static_cast<std::uint8_t>(c >> 8);
      p[2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  return graphics::EncodeBitmap(graphics::FrameOf(image));
}

}  // namespace ostrel::test
