// Frames as PNG files, through libpng: what `ostrel preview` writes, so a
// product maker can look at a frame of the menu in any viewer or web page.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ostrel::tools {

// A picture as PNG holds it: 8-bit red, green, blue, rows from the top.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * 3 bytes a row

  std::uint8_t* At(int x, int y) { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
  const std::uint8_t* At(int x, int y) const {
    return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
};

// The picture of a BMP file as the program reads it (a headless shot); false
// when the bytes are no picture.
bool RgbFromBmp(std::span<const std::uint8_t> bmp, RgbImage& out);

// Writes the picture as an 8-bit RGB PNG file at the host path; false with
// libpng's reason.
bool WritePng(const std::string& path, const RgbImage& image, std::string& error);
bool ReadPng(const std::string& path, RgbImage& out, std::string& error);

// The frames side by side in rows (as many columns as make the sheet about
// square), each in a cell of the largest frame's size, on a dark gray ground
// with a margin of `gap` pixels around every cell.
RgbImage ContactSheet(const std::vector<RgbImage>& frames, int gap = 8);

}  // namespace ostrel::tools
