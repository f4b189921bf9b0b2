/*
 * Turns a string into a coverage plane by drawing it into a scratch picture as large as the
 * target, softening it there if asked and converting its brightness.
 */
#include "graphics/text_plane.h"

#include <cstdint>

#include "graphics/pixel_ops.h"
#include "platform/platform.h"

namespace ostrel::graphics {

void RenderTextPlane(platform::Fonts& fonts, const ImageBuffer& target, GrayPlanePtr& out,
                     const platform::Font* font, const Rect& rect, std::string_view text,
                     std::int32_t soften) {
  out.reset();
  if (target.header() == nullptr) return;
  ImageBuffer image = CreateImage(ImageWidth(target), ImageHeight(target));
  if (image.header() == nullptr) return;
  const platform::PixelTarget pixels{image.bits(), ImageWidth(image), ImageHeight(image),
                                     static_cast<int>(ImageStride(image))};
  // The addition is capped: a left edge within kTextMargin of INT32_MAX would overflow a signed
  // integer, so it becomes INT32_MAX instead.
  const std::int32_t left = rect.left > INT32_MAX - kTextMargin ? INT32_MAX : rect.left + kTextMargin;
  fonts.DrawWrapped(pixels, font, {left, rect.top, rect.right, rect.bottom}, text);
  if (soften != 0) SoftenRect(image, rect, soften);
  MakeGrayPlane(image, out);
}

}  // namespace ostrel::graphics
