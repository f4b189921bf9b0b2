// A 24-bit bottom-up BMP file built in memory, for tests that hand pictures
// to the program; the bytes are the program's own BMP writer's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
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

// The 54 bytes of headers of a BMP file (40-byte info header) for a picture
// whose pixel data of dataBytes starts at offset; the data itself is the
// caller's. For files that are not what the writer makes: a picture larger
// than memory, compressed data, a depth of its own.
inline std::string BmpHeaders(std::int32_t width, std::int32_t height, std::uint16_t bits,
                              std::uint32_t compression, std::uint32_t dataBytes, std::uint32_t offset = 54) {
  std::string h(54, '\0');
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) h[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  h[0] = 'B';
  h[1] = 'M';
  put(2, offset + dataBytes, 4);
  put(10, offset, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(width), 4);
  put(22, static_cast<std::uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, bits, 2);
  put(30, compression, 4);
  put(34, dataBytes, 4);
  return h;
}

}  // namespace ostrel::test
