/*
 * Turns BMP bytes into RGB pictures, moves such pictures to and from PNG files with libpng's
 * simplified interface, and tiles several into one sheet. RgbImage is the form they all share,
 * with rows packed and no padding. The conversions return false on failure, and the PNG ones then
 * leave libpng's message in `error`.
 */
#include "tools/png_file.h"

#include <png.h>

#include <algorithm>
#include <cmath>

#include "graphics/bitmap_file.h"

namespace ostrel::tools {
namespace {

constexpr std::uint8_t kSheetGround = 0x40;

}  // namespace

bool RgbFromBmp(std::span<const std::uint8_t> bmp, RgbImage& out) {
  graphics::ImageBuffer picture;
  if (graphics::DecodeBitmap(bmp, picture) != graphics::BitmapStatus::Loaded) return false;
  out.width = graphics::ImageWidth(picture);
  out.height = graphics::ImageHeight(picture);
  out.rgb.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* from = graphics::PixelAt(picture, 0, y);  // blue, green, red
    std::uint8_t* to = out.At(0, y);
    for (int x = 0; x < out.width; ++x, from += 3, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  return true;
}

bool WritePng(const std::string& path, const RgbImage& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // The row stride is width * 3 because RgbImage rows have no padding.
  if (png_image_write_to_file(&png, path.c_str(), 0, image.rgb.data(), image.width * 3, nullptr) == 0) {
    error = png.message;
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, RgbImage& out, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    error = png.message;
    return false;
  }
  // Reading the header filled in the file's own format; replacing it makes libpng convert to 8-bit
  // RGB. It must come before PNG_IMAGE_SIZE, which depends on the format.
  png.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(png.width);
  out.height = static_cast<int>(png.height);
  out.rgb.assign(PNG_IMAGE_SIZE(png), 0);
  if (png_image_finish_read(&png, nullptr, out.rgb.data(), 0, nullptr) == 0) {
    error = png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

RgbImage ContactSheet(const std::vector<RgbImage>& frames, int gap) {
  RgbImage sheet;
  // Without this, columns would be 0 and the row count would divide by it.
  if (frames.empty()) return sheet;
  int cellWidth = 0, cellHeight = 0;
  for (const RgbImage& f : frames) {
    cellWidth = std::max(cellWidth, f.width);
    cellHeight = std::max(cellHeight, f.height);
  }
  const int count = static_cast<int>(frames.size());
  // Five frames: the root, about 2.24, rounds up to 3 columns, and (5 + 2) / 3 gives 2 rows.
  const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  const int rows = (count + columns - 1) / columns;
  // One gap leads and one follows each cell: 3 columns of 640 with a gap of 8 make 8 + 3 * 648 =
  // 1952.
  sheet.width = gap + columns * (cellWidth + gap);
  sheet.height = gap + rows * (cellHeight + gap);
  sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 3, kSheetGround);
  for (int i = 0; i < count; ++i) {
    const RgbImage& f = frames[static_cast<std::size_t>(i)];
    const int left = gap + (i % columns) * (cellWidth + gap);
    const int top = gap + (i / columns) * (cellHeight + gap);
    for (int y = 0; y < f.height; ++y) {
      // A smaller frame sits at its cell's top left; the rest keeps the ground color.
      std::copy_n(f.At(0, y), static_cast<std::size_t>(f.width) * 3, sheet.At(left, top + y));
    }
  }
  return sheet;
}

}  // namespace ostrel::tools
