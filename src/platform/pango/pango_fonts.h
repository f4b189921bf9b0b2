// The text service on Linux, for the GTK and the headless backend alike:
// Pango lays the text out and cairo draws it into an image surface, over
// fontconfig, so no display is needed.
//
// Faces are mapped as font_faces.h says; heights follow the Windows
// logical-font rule (a positive height is the cell, ascent plus descent of
// the font the face resolves to). Glyphs are anti-aliased in grays, without
// sub-pixel colours, since the core turns them into a coverage plane.
//
// Pango objects are not made for several threads at once: the service keeps
// a font map of its own, made at its first use, and draws under a lock of
// its own (the core calls it under LayerLock anyway, so the lock is never
// contended there).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ostrel::platform {

class PangoFonts final : public Fonts {
 public:
  PangoFonts();
  ~PangoFonts() override;
  PangoFonts(const PangoFonts&) = delete;
  PangoFonts& operator=(const PangoFonts&) = delete;

  std::unique_ptr<Font> MakeFont(std::int32_t height, std::int32_t weight, const char* face) override;
  void DrawWrapped(const PixelTarget& target, const Font* font, const RegionRect& box,
                   std::string_view text) override;

  // What drawing a text (CP932) with a font (null: the default one) comes
  // to, for diagnostics and tests: the families of the fonts whose glyphs
  // it uses, how many characters no font has a glyph for (shown as boxes),
  // and the font's em size and cell height in pixels.
  struct Resolution {
    std::vector<std::string> families;
    int unknownGlyphs = 0;
    double emPixels = 0;
    int cellPixels = 0;
  };
  Resolution Resolve(const Font* font, std::string_view text);

 private:
  struct State;
  State& Ready();  // mutex_ held
  std::unique_ptr<Font> MakeFontLocked(std::int32_t height, std::int32_t weight, const char* face);
  // The font, or the default one (null when not even that can be made).
  const Font* FontOrDefault(const Font* font);  // mutex_ held

  std::mutex mutex_;
  std::unique_ptr<State> state_;  // made at the first use
};

}  // namespace ostrel::platform
