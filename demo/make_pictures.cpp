// Draws the demo product's pictures: a background, two buttons with their
// lit forms, an information panel and the window mask, as uncompressed
// 24-bit bottom-up BMP files, the form every product's setup_res holds,
// written by the program's own BMP writer.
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
#include "graphics/bitmap_file.h"
#include "platform/platform.h"

namespace {

using ostrel::demo::Bgr;
using namespace ostrel::demo;
using namespace ostrel::graphics;

// at(x, y) gives the colour of pixel (x, y), y counted from the top.
bool WriteBmp(const std::filesystem::path& file, int width, int height,
              const std::function<Bgr(int, int)>& at) {
  ImageBuffer image = CreateImage(width, height);
  if (image.header() == nullptr) return false;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = PixelAt(image, 0, y);
    for (int x = 0; x < width; ++x, p += 3) {
      const Bgr c = at(x, y);
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
  const std::vector<std::uint8_t> bytes = EncodeBitmap(FrameOf(image));
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return !bytes.empty() && static_cast<bool>(f);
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
