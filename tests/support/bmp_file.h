// A 24-bit bottom-up BMP file built in memory, for tests that hand pictures
// to the program.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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
  const int stride = 3 * width + (width & 3);
  const auto pixelBytes = static_cast<std::uint32_t>(stride * height);
  std::vector<std::uint8_t> out(54 + pixelBytes, 0);
  auto put32 = [&](std::size_t at32, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at32 + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<std::uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  out[26] = 1;
  out[28] = 24;
  put32(34, pixelBytes);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Colour c = at(x, y);
      const std::size_t p = 54 + static_cast<std::size_t>((height - 1 - y) * stride + 3 * x);
      out[p] = static_cast<std::uint8_t>(c);
      out[p + 1] = static_cast<std::uint8_t>(c >> 8);
      out[p + 2] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  return out;
}

}  // namespace ostrel::test
