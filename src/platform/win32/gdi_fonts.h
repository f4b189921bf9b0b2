// The text service of the Windows build: the system's own fonts and
// DrawTextW (the CP932 text converted with code page 932), white on black into a DIB section the size of the
// target, as the menu's text has always been drawn.
//
// A font is a logical font made with CreateFontIndirectW (default character
// set, precision and quality, the given height, weight and the face by its
// UTF-16 name). Each draw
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
