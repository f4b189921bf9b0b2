// The pictures `ostrel new` draws for a product's setup_res: the two screen
// backgrounds, the window's outline, a button with its lit copy and mask,
// the progress bar with its trough, and the icon. They are plain shapes and
// gradients, there to be replaced by the product's own art of the same
// sizes; each is written by the program's own BMP (and icon) writer, in the
// form the menu loads.
#include "tools/new_product.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <vector>

#include "graphics/bitmap_file.h"
#include "graphics/image_buffer.h"
#include "platform/platform.h"

namespace ostrel::tools {
namespace {

struct Colour {
  std::uint8_t r, g, b;
};
using Painter = std::function<Colour(int x, int y)>;

Colour Mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto channel = [t](std::uint8_t u, std::uint8_t v) {
    return static_cast<std::uint8_t>(std::lround(u + (v - u) * t));
  };
  return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

// How much of pixel (x, y) a rectangle with rounded corners covers, from 4 x
// 4 samples, so that its curves come out smooth.
double RoundedCoverage(int x, int y, int width, int height, double r) {
  int hits = 0;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      const double px = x + (i + 0.5) / 4.0, py = y + (j + 0.5) / 4.0;
      const double cx = std::clamp(px, r, width - r), cy = std::clamp(py, r, height - r);
      hits += (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r ? 1 : 0;
    }
  }
  return hits / 16.0;
}

graphics::ImageBuffer Draw(int width, int height, const Painter& at) {
  graphics::ImageBuffer image = graphics::CreateImage(width, height);
  if (image.header() == nullptr) return image;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = graphics::PixelAt(image, 0, y);
    for (int x = 0; x < width; ++x, p += 3) {
      const Colour c = at(x, y);
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
  return image;
}

bool Write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return !bytes.empty() && static_cast<bool>(out);
}

bool WriteBmp(const fs::path& file, int width, int height, const Painter& at) {
  const graphics::ImageBuffer image = Draw(width, height, at);
  return image.header() != nullptr && Write(file, graphics::EncodeBitmap(graphics::FrameOf(image)));
}

constexpr Colour kTop{24, 32, 72}, kBottom{70, 40, 110};  // the title screen
constexpr Colour kProgressTop{16, 22, 44}, kProgressBottom{30, 50, 80};
constexpr Colour kButton{60, 90, 170}, kButtonLit{240, 170, 60};  // a button, and under the pointer
constexpr Colour kTrough{10, 14, 30}, kBar{90, 200, 140};
constexpr Colour kWhite{255, 255, 255}, kBlack{0, 0, 0};

Painter Gradient(Colour top, Colour bottom, int height) {
  return [=](int, int y) { return Mix(top, bottom, static_cast<double>(y) / (height - 1)); };
}

Painter Mask(int width, int height, double radius) {
  return [=](int x, int y) { return Mix(kBlack, kWhite, RoundedCoverage(x, y, width, height, radius)); };
}

// A button: its colour, lighter towards the top, with a thin bright rim.
Painter Button(Colour base) {
  return [=](int x, int y) {
    const bool rim = x < 2 || y < 2 || x >= kButtonWidth - 2 || y >= kButtonHeight - 2;
    const Colour c = Mix(Mix(base, kWhite, 0.35), base, static_cast<double>(y) / (kButtonHeight - 1));
    return rim ? Mix(c, kWhite, 0.5) : c;
  };
}

}  // namespace

bool DrawProductPictures(const fs::path& setupRes, std::string& error) {
  const int w = kWindowWidth, h = kWindowHeight;
  const struct {
    const char* name;
    int width, height;
    Painter paint;
  } pictures[] = {
      {"back.bmp", w, h, Gradient(kTop, kBottom, h)},
      {"progress.bmp", w, h, Gradient(kProgressTop, kProgressBottom, h)},
      {"mask.bmp", w, h, Mask(w, h, 24)},
      {"button.bmp", kButtonWidth, kButtonHeight, Button(kButton)},
      {"button_lit.bmp", kButtonWidth, kButtonHeight, Button(kButtonLit)},
      {"button_mask.bmp", kButtonWidth, kButtonHeight, Mask(kButtonWidth, kButtonHeight, 12)},
      {"trough.bmp", kBarWidth + 8, 22, [](int, int) { return kTrough; }},
      {"bar.bmp", kBarWidth, 14, Gradient(Mix(kBar, kWhite, 0.4), kBar, 14)},
  };
  for (const auto& picture : pictures) {
    if (!WriteBmp(setupRes / picture.name, picture.width, picture.height, picture.paint)) {
      error = "cannot write " + (setupRes / picture.name).string();
      return false;
    }
  }
  // The icon: a lit button's colour on a round ground.
  constexpr int kIcon = 32;
  const graphics::ImageBuffer icon = Draw(kIcon, kIcon, [](int x, int y) {
    return Mix(kButtonLit, kButton, std::hypot(x - 15.5, y - 15.5) / 16.0);
  });
  const graphics::ImageBuffer iconMask = Draw(
      kIcon, kIcon, [](int x, int y) { return std::hypot(x - 15.5, y - 15.5) <= 15.5 ? kWhite : kBlack; });
  if (icon.header() == nullptr || iconMask.header() == nullptr ||
      !Write(setupRes / kIconFile,
             graphics::EncodeIcon(graphics::FrameOf(icon), graphics::FrameOf(iconMask)))) {
    error = "cannot write " + (setupRes / kIconFile).string();
    return false;
  }
  return true;
}

}  // namespace ostrel::tools
