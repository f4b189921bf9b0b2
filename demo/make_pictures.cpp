// Draws the demo product's pictures into its setup_res folder: the two
// screen backgrounds, the buttons and title cards with their lit copies,
// the information panel, the digit strip, the progress bar, a spinning
// disc in eight frames (the first of them also the icon), the order of the
// mask wipe and the window's outline. Shapes that are not rectangles come with a mask picture
// (bright where the picture shows), as the menu's LoadPicture takes them.
// Every file is an uncompressed 24-bit bottom-up BMP written by the
// program's own BMP writer, the form a product's setup_res holds.
//
// Usage: demo_pictures FOLDER (the folder is created when missing).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "demo_colours.h"
#include "graphics/bitmap_file.h"
#include "platform/platform.h"

namespace {

using namespace ostrel::demo;
using namespace ostrel::graphics;

using Painter = std::function<Bgr(int x, int y)>;

ImageBuffer Paint(int width, int height, const Painter& at) {
  ImageBuffer image = CreateImage(width, height);
  for (int y = 0; image.header() != nullptr && y < height; ++y) {
    std::uint8_t* p = PixelAt(image, 0, y);
    for (int x = 0; x < width; ++x, p += 3) {
      const Bgr c = at(x, y);
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
  return image;
}

bool WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return !bytes.empty() && static_cast<bool>(f);
}

bool WriteBmp(const std::filesystem::path& file, int width, int height, const Painter& at) {
  const ImageBuffer image = Paint(width, height, at);
  return image.header() != nullptr && WriteBytes(file, EncodeBitmap(FrameOf(image)));
}

// The program's icon (ICON of install.ini, and the disc's in autorun.inf):
// the picture where the mask is bright, clear elsewhere.
bool WriteIcon(const std::filesystem::path& file, int size, const Painter& at, const Painter& mask) {
  const ImageBuffer picture = Paint(size, size, at), clear = Paint(size, size, mask);
  return picture.header() != nullptr && clear.header() != nullptr &&
         WriteBytes(file, EncodeIcon(FrameOf(picture), FrameOf(clear)));
}

Bgr Grey(double coverage) {
  const auto v = static_cast<std::uint8_t>(std::lround(std::clamp(coverage, 0.0, 1.0) * 255.0));
  return {v, v, v};
}

// How much of pixel (x, y) a shape covers, from 4 x 4 samples inside it,
// so that curved edges come out smooth.
double Coverage(int x, int y, const std::function<bool(double, double)>& inside) {
  int hits = 0;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) hits += inside(x + (i + 0.5) / 4.0, y + (j + 0.5) / 4.0) ? 1 : 0;
  }
  return hits / 16.0;
}

// A rectangle of width x height with its corners rounded to radius r.
std::function<bool(double, double)> RoundedRect(int width, int height, double r) {
  return [=](double px, double py) {
    const double cx = std::clamp(px, r, width - r);
    const double cy = std::clamp(py, r, height - r);
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r && px >= 0 && py >= 0 && px <= width &&
           py <= height;
  };
}

Painter RoundedMask(int width, int height, double r) {
  const auto inside = RoundedRect(width, height, r);
  return [=](int x, int y) { return Grey(Coverage(x, y, inside)); };
}

// The window's outline: bright inside, black in the cut-away corners. The
// program keeps a pixel when it is brighter than 128, so the edge is hard.
Painter WindowOutline() {
  const auto inside = RoundedRect(kWindowWidth, kWindowHeight, 24);
  return [=](int x, int y) { return inside(x + 0.5, y + 0.5) ? kWhite : kBlack; };
}

// The mask wipe's order: the new screen shows first at the top left and
// last at the bottom right, along a gently waving diagonal.
Bgr WipeOrder(int x, int y) {
  const double along = (x + y) / static_cast<double>(kWindowWidth + kWindowHeight - 2);
  const double wave = 0.04 * std::sin((x - y) / 40.0);
  return Grey(1.0 - std::clamp(along + wave, 0.0, 1.0));
}

// Seven segments of a digit cell, as rectangles (left, top, right, bottom):
// a top, b top right, c bottom right, d bottom, e bottom left, f top left,
// g middle.
struct Segment {
  int left, top, right, bottom;
};
constexpr Segment kSegments[7] = {
    {5, 2, 19, 6},  {18, 5, 22, 17}, {18, 19, 22, 31}, {5, 30, 19, 34},
    {2, 19, 6, 31}, {2, 5, 6, 17},   {5, 16, 19, 20},
};
// Which segments each digit lights, a in bit 0 to g in bit 6.
constexpr std::uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// The strip's mask: lit segments fully, the others faintly, as on a display.
Bgr DigitMask(int x, int y) {
  const int digit = x / kDigitWidth;
  const int cx = x % kDigitWidth;
  for (int s = 0; s < 7; ++s) {
    const Segment& seg = kSegments[s];
    if (cx >= seg.left && cx < seg.right && y >= seg.top && y < seg.bottom) {
      return (kDigitSegments[digit] >> s & 1) != 0 ? kWhite : Grey(0.14);
    }
  }
  return kBlack;
}

// The spinning disc: eight frames of 48 x 48, a silver disc whose glint
// turns by an eighth of a turn from one frame to the next.
constexpr int kSpinnerSize = 48;
constexpr int kSpinnerFrames = 8;
bool OnDisc(double px, double py) {
  const double dx = px - kSpinnerSize / 2.0, dy = py - kSpinnerSize / 2.0;
  const double d2 = dx * dx + dy * dy;
  return d2 <= 22.0 * 22.0 && d2 >= 6.0 * 6.0;
}
Bgr SpinnerAt(int x, int y) {
  const int frame = x / kSpinnerSize;
  const double dx = x % kSpinnerSize + 0.5 - kSpinnerSize / 2.0, dy = y + 0.5 - kSpinnerSize / 2.0;
  double angle = std::atan2(dy, dx) - frame * (2 * std::numbers::pi / kSpinnerFrames);
  angle = std::fmod(angle + 4 * std::numbers::pi, 2 * std::numbers::pi);
  const double radius = std::sqrt(dx * dx + dy * dy);
  if (radius < 9) return Bgr{120, 110, 110};
  const bool glint = angle < 0.9;
  return glint ? Bgr{255, 250, 240}
               : Blend(Bgr{215, 205, 200}, Bgr{150, 140, 140}, static_cast<int>(radius), 22);
}
Bgr SpinnerMask(int x, int y) { return Grey(Coverage(x % kSpinnerSize, y, OnDisc)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: demo_pictures FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);

  struct Picture {
    const char* name;
    int width, height;
    Painter at;
  };
  const Picture pictures[] = {
      {"back_title.bmp", kWindowWidth, kWindowHeight, TitleBackgroundAt},
      {"back_progress.bmp", kWindowWidth, kWindowHeight, ProgressBackgroundAt},
      {"button.bmp", kButtonWidth, kButtonHeight, [](int x, int y) { return ButtonAt(x, y, false); }},
      {"button_lit.bmp", kButtonWidth, kButtonHeight, [](int x, int y) { return ButtonAt(x, y, true); }},
      {"button_mask.bmp", kButtonWidth, kButtonHeight, RoundedMask(kButtonWidth, kButtonHeight, 10)},
      {"card.bmp", kCardWidth, kCardHeight, [](int x, int y) { return CardAt(x, y, false); }},
      {"card_lit.bmp", kCardWidth, kCardHeight, [](int x, int y) { return CardAt(x, y, true); }},
      {"card_dim.bmp", kCardWidth, kCardHeight, DimCardAt},
      {"card_mask.bmp", kCardWidth, kCardHeight, RoundedMask(kCardWidth, kCardHeight, 14)},
      {"panel.bmp", kPanelWidth, kPanelHeight, PanelAt},
      {"panel_mask.bmp", kPanelWidth, kPanelHeight, RoundedMask(kPanelWidth, kPanelHeight, 16)},
      {"digits.bmp", 10 * kDigitWidth, kDigitHeight, [](int, int) { return kDigit; }},
      {"digits_mask.bmp", 10 * kDigitWidth, kDigitHeight, DigitMask},
      {"bar.bmp", kBarWidth, kBarHeight, BarAt},
      {"trough.bmp", kBarWidth + 8, kBarHeight + 8,
       [](int x, int y) {
         const bool edge = x == 0 || y == 0 || x == kBarWidth + 7 || y == kBarHeight + 7;
         return edge ? Lighter(kTrough, 90) : kTrough;
       }},
      {"spinner.bmp", kSpinnerFrames * kSpinnerSize, kSpinnerSize, SpinnerAt},
      {"spinner_mask.bmp", kSpinnerFrames * kSpinnerSize, kSpinnerSize, SpinnerMask},
      {"wipe.bmp", kWindowWidth, kWindowHeight, WipeOrder},
      {"mask.bmp", kWindowWidth, kWindowHeight, WindowOutline()},
  };
  for (const Picture& p : pictures) {
    if (!WriteBmp(folder / p.name, p.width, p.height, p.at)) {
      std::fprintf(stderr, "demo_pictures: cannot write %s into %s\n", p.name, argv[1]);
      return 1;
    }
  }
  // The icon is the spinning disc's first frame.
  if (!WriteIcon(folder / "ostrel.ico", kSpinnerSize, SpinnerAt, SpinnerMask)) {
    std::fprintf(stderr, "demo_pictures: cannot write ostrel.ico into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
