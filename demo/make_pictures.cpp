// Draws the demo product's pictures: a background, two buttons with their
// lit forms, an information panel and the window mask, as uncompressed
// 24-bit bottom-up BMP files, the form every product's setup_res holds.
//
// Usage: demo_pictures FOLDER (the folder is created when missing).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "demo_colours.h"

namespace {

using ostrel::demo::Bgr;
using namespace ostrel::demo;

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// at(x, y) gives the colour of pixel (x, y), y counted from the top.
bool WriteBmp(const std::filesystem::path& file, int width, int height,
              const std::function<Bgr(int, int)>& at) {
  const int stride = 3 * width + (width & 3);
  const auto pixelBytes = static_cast<std::uint32_t>(stride * height);
  std::vector<std::uint8_t> out(54 + pixelBytes, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<std::uint32_t>(out.size()));
  Put32(out, 10, 54);
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<std::uint32_t>(width));
  Put32(out, 22, static_cast<std::uint32_t>(height));
  out[26] = 1;
  out[28] = 24;
  Put32(out, 34, pixelBytes);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = out.data() + 54 + static_cast<std::size_t>((height - 1 - y) * stride);
    for (int x = 0; x < width; ++x) {
      const Bgr c = at(x, y);
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
  }
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(f);
}

// A button: a flat face with a darker one-pixel frame.
std::function<Bgr(int, int)> Button(Bgr face, int width, int height) {
  return [=](int x, int y) {
    const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
    return frame ? Bgr{static_cast<std::uint8_t>(face.b / 2), static_cast<std::uint8_t>(face.g / 2),
                       static_cast<std::uint8_t>(face.r / 2)}
                 : face;
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: demo_pictures FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);

  constexpr int kWidth = 400, kHeight = 300;
  constexpr int kButtonWidth = 140, kButtonHeight = 48;
  constexpr int kCorner = 24;
  bool ok = true;
  ok &= WriteBmp(folder / "back.bmp", kWidth, kHeight,
                 [](int, int y) { return y >= 20 && y < 60 ? kBand : kBackground; });
  ok &= WriteBmp(folder / "info.bmp", kButtonWidth, kButtonHeight, Button(kInfo, kButtonWidth, kButtonHeight));
  ok &= WriteBmp(folder / "info_lit.bmp", kButtonWidth, kButtonHeight,
                 Button(kInfoLit, kButtonWidth, kButtonHeight));
  ok &= WriteBmp(folder / "exit.bmp", kButtonWidth, kButtonHeight, Button(kExit, kButtonWidth, kButtonHeight));
  ok &= WriteBmp(folder / "exit_lit.bmp", kButtonWidth, kButtonHeight,
                 Button(kExitLit, kButtonWidth, kButtonHeight));
  ok &= WriteBmp(folder / "panel.bmp", 200, 80, [](int, int) { return kPanel; });
  // The window's outline: a rectangle with its corners rounded off.
  ok &= WriteBmp(folder / "mask.bmp", kWidth, kHeight, [](int x, int y) {
    const int cx = x < kCorner ? kCorner - x : (x >= kWidth - kCorner ? x - (kWidth - kCorner - 1) : 0);
    const int cy = y < kCorner ? kCorner - y : (y >= kHeight - kCorner ? y - (kHeight - kCorner - 1) : 0);
    return cx * cx + cy * cy > kCorner * kCorner ? kBlack : kWhite;
  });
  if (!ok) {
    std::fprintf(stderr, "demo_pictures: cannot write the pictures into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
