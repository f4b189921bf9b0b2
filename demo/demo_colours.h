// The colours the demo's pictures are drawn in: make_pictures.cpp draws
// with them and the end-to-end tests look for them in the frames.
#pragma once

#include <cstdint>

namespace ostrel::demo {

struct Bgr {
  std::uint8_t b, g, r;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};

inline constexpr Bgr kBackground{96, 48, 24};
inline constexpr Bgr kBand{160, 96, 48};  // rows 20 to 59 of the background
inline constexpr Bgr kInfo{160, 160, 160};
inline constexpr Bgr kInfoLit{0, 160, 240};
inline constexpr Bgr kExit{128, 128, 160};
inline constexpr Bgr kExitLit{0, 0, 220};
inline constexpr Bgr kPanel{230, 230, 230};
inline constexpr Bgr kBlack{0, 0, 0};
inline constexpr Bgr kWhite{255, 255, 255};

}  // namespace ostrel::demo
