// The text service of the Windows build: the system's own fonts and
// DrawTextA, white on black into a DIB section the size of the target, as
// the menu's text has always been drawn.
//
// A font is a logical font made with CreateFontIndirectA (default character
// set, precision and quality, the given height, weight and face). Each draw
// makes its memory context and section and lets them go again; draws come
// one at a time (the core holds LayerLock), and a lock of the service's own
// keeps it so for any caller.
#pragma once

#include <mutex>

#include "platform/platform.h"

namespace ostrel::platform {

class GdiFonts final : public Fonts {
 public:
  std::unique_ptr<Font> MakeFont(std::int32_t height, std::int32_t weight, const char* face) override;
  void DrawWrapped(const PixelTarget& target, const Font* font, const RegionRect& box,
                   std::string_view text) override;

 private:
  std::mutex mutex_;
};

}  // namespace ostrel::platform
