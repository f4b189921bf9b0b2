// The colours the demo's pictures are drawn in: make_pictures.cpp draws
// with these functions and the end-to-end tests ask them what a pixel of a
// frame must be. Each takes the pixel in the picture's own coordinates,
// y counted from the top.
#pragma once

#include <cstdint>

namespace ostrel::demo {

struct Bgr {
  std::uint8_t b, g, r;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};

inline constexpr int kWindowWidth = 640;
inline constexpr int kWindowHeight = 480;

inline constexpr Bgr kBlack{0, 0, 0};
inline constexpr Bgr kWhite{255, 255, 255};

// from + (to - from) * step / steps, channel by channel (steps > 0).
constexpr Bgr Blend(Bgr from, Bgr to, int step, int steps) {
  const auto mix = [&](int a, int b) { return static_cast<std::uint8_t>(a + (b - a) * step / steps); };
  return {mix(from.b, to.b), mix(from.g, to.g), mix(from.r, to.r)};
}

constexpr Bgr Lighter(Bgr c, int by) {
  const auto up = [&](int v) { return static_cast<std::uint8_t>(v + by > 255 ? 255 : v + by); };
  return {up(c.b), up(c.g), up(c.r)};
}

// The title screen: night blue at the top to violet at the bottom, and a
// lighter band behind the product's name (rows 24 to 127).
inline constexpr int kBandTop = 24;
inline constexpr int kBandBottom = 128;
constexpr Bgr TitleBackgroundAt(int, int y) {
  const Bgr c = Blend(Bgr{96, 40, 16}, Bgr{112, 24, 64}, y, kWindowHeight - 1);
  return y >= kBandTop && y < kBandBottom ? Lighter(c, 36) : c;
}

// The progress screens: deep teal to night blue, left to right.
constexpr Bgr ProgressBackgroundAt(int x, int) {
  return Blend(Bgr{72, 64, 8}, Bgr{88, 24, 16}, x, kWindowWidth - 1);
}

// Buttons (200 x 40) and title cards (320 x 72): a vertical gradient inside
// a one-pixel frame; the lit copy is brighter and warmer.
inline constexpr int kButtonWidth = 200, kButtonHeight = 40;
inline constexpr int kCardWidth = 320, kCardHeight = 72;
constexpr Bgr PlateAt(int x, int y, int width, int height, bool lit) {
  const Bgr top = lit ? Bgr{80, 200, 255} : Bgr{200, 150, 110};
  const Bgr bottom = lit ? Bgr{0, 120, 220} : Bgr{120, 70, 40};
  const Bgr face = Blend(top, bottom, y, height - 1);
  const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
  return frame ? Lighter(face, 60) : face;
}
constexpr Bgr ButtonAt(int x, int y, bool lit) { return PlateAt(x, y, kButtonWidth, kButtonHeight, lit); }
constexpr Bgr CardAt(int x, int y, bool lit) { return PlateAt(x, y, kCardWidth, kCardHeight, lit); }
// The card of a title that is not installed: the same plate in greys.
constexpr Bgr DimCardAt(int x, int y) {
  const Bgr face = Blend(Bgr{120, 112, 108}, Bgr{72, 66, 62}, y, kCardHeight - 1);
  const bool frame = x == 0 || y == 0 || x == kCardWidth - 1 || y == kCardHeight - 1;
  return frame ? Lighter(face, 40) : face;
}

// The product information panel (320 x 244): pale, darker to the bottom.
inline constexpr int kPanelWidth = 320, kPanelHeight = 244;
constexpr Bgr PanelAt(int, int y) {
  return Blend(Bgr{245, 240, 235}, Bgr{215, 205, 195}, y, kPanelHeight - 1);
}

// The progress bar (400 x 14): green to cyan, left to right.
inline constexpr int kBarWidth = 400, kBarHeight = 14;
constexpr Bgr BarAt(int x, int) { return Blend(Bgr{60, 200, 40}, Bgr{230, 220, 40}, x, kBarWidth - 1); }
// Its trough, 408 x 22, the bar lies at (4, 4) in it.
inline constexpr Bgr kTrough{40, 24, 16};

// The digit strip: ten seven-segment digits, 24 x 36 each, side by side.
inline constexpr int kDigitWidth = 24, kDigitHeight = 36;
inline constexpr Bgr kDigit{255, 240, 150};

}  // namespace ostrel::demo
