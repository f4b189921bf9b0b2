// Text planes: a string made into a coverage plane, bright where its glyphs
// are and 0 elsewhere, for a layer that shows the text in a colour.
//
// The text opcodes fill a layer picture with the text's colour and make the
// plane its picture mask, so the renderer draws the colour through the
// glyphs with smooth edges over whatever lies below. The text service of the
// platform draws the glyphs white on black; the margin, the softening and
// the plane are ours, so every backend gives the same plane for the same
// glyphs.
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/image_buffer.h"

namespace ostrel::platform {
class Font;
class Fonts;
}  // namespace ostrel::platform

namespace ostrel::graphics {

// Every line of a text starts this far right of its rectangle's left edge.
inline constexpr std::int32_t kTextMargin = 3;

// Draws text (CP932) with font (null: the service's default font) into a
// scratch picture of target's size, inside rect with its left edge moved
// right by kTextMargin, lines wrapped at word boundaries to rect's width;
// text past rect's right or bottom edge still lands, as far as the picture
// reaches. With a soften count (5 or 9; 0 for none) rect of the scratch
// picture is softened. out receives the plane of the scratch picture's
// brightness, or null when target holds no picture.
// Only the size of target is used.
void RenderTextPlane(platform::Fonts& fonts, const ImageBuffer& target, GrayPlanePtr& out,
                     const platform::Font* font, const Rect& rect, std::string_view text,
                     std::int32_t soften);

}  // namespace ostrel::graphics
