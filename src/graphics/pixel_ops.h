// The pixel operations every drawing step is made of: rectangle fills, plain
// and colour-keyed copies, level blends, per-pixel weighted blends, copies
// that carry an opacity plane along, a softening filter and a number drawer.
//
// They are free functions without shared state. The renderer composes frames
// with them, the layer and text opcodes build layer pictures with them.
//
// Positions and rectangles are in the pictures' top-down coordinates.
// Blit, BlendLevel, BlendPlane and BlitWithPlane clip the same way: the part
// of the source rectangle that would land right of or below the destination
// is cut, a position left of or above the destination skips the first
// source columns or rows, and an empty result draws nothing. Callers keep
// source rectangles inside their source and planes at their picture's size;
// where one does not, the part outside is not drawn (nothing is read or
// written outside a buffer), but no picture is checked for being missing.
//
// Two colour encodings are in use: a key colour has red in bits 16 to 23,
// green in 8 to 15 and blue in 0 to 7 (a pixel's three bytes read as a
// little-endian number); a fill colour has red in bits 0 to 7, green in 8 to
// 15 and blue in 16 to 23.
#pragma once

#include <cstdint>

#include "graphics/image_buffer.h"

namespace ostrel::graphics {

// Key modes of Blit.
inline constexpr std::int32_t kKeyNone = 0;         // copy every pixel
inline constexpr std::int32_t kKeySource = 1;       // source pixels of the key colour are transparent
inline constexpr std::int32_t kKeyDestination = 2;  // destination pixels of the key colour are protected

// Writes the fill colour into every pixel of rect (cut to the picture).
void FillImageRect(ImageBuffer& image, std::uint32_t fillColour, const Rect& rect);

// Copies sourceRect of source to (x, y) of destination. Key modes other than
// 0, 1 and 2 copy nothing.
void Blit(ImageBuffer& destination, std::int32_t x, std::int32_t y, const ImageBuffer& source,
          const Rect& sourceRect, std::int32_t keyMode, std::uint32_t keyColour);

// Whether a Blit of sourceRect of source to (x, y) writes every pixel of
// area that lies inside destination (so that what area held before does not
// matter).
bool BlitCovers(const ImageBuffer& destination, std::int32_t x, std::int32_t y, const ImageBuffer& source,
                const Rect& sourceRect, const Rect& area);

// D = D + ((S - D) * weight >> 8) per channel, with the weight from level:
// mode 0 the level, mode 1 (level - brightness(S) + 255) / 2, mode 2
// (brightness(S) + level) / 2, clamped to 0..255. Other modes draw nothing.
void BlendLevel(ImageBuffer& destination, std::int32_t x, std::int32_t y, const ImageBuffer& source,
                const Rect& sourceRect, std::int32_t level, std::uint8_t blendMode);

// As BlendLevel, with the plane value p at the source pixel in place of the
// level and offset added after it: mode 0 p + offset, mode 1
// (p - brightness(S) + 255) / 2 + offset, mode 2 (brightness(S) + p) / 2 +
// offset, clamped; weight 255 copies the source exactly. Other modes draw
// nothing.
void BlendPlane(ImageBuffer& destination, std::int32_t x, std::int32_t y, const ImageBuffer& source,
                const Rect& sourceRect, const GrayPlane& weights, std::int32_t offset,
                std::uint8_t blendMode);

// Copies the pixels and, with them, the source plane's values into the
// destination plane at the destination position.
void BlitWithPlane(ImageBuffer& destination, std::int32_t x, std::int32_t y, const ImageBuffer& source,
                   const Rect& sourceRect, const GrayPlane& sourcePlane, GrayPlane& destinationPlane);

// Softens rect in place: each pixel of rect shrunk by one on every side is
// pulled halfway toward each of its first count - 1 neighbours in the order
// below, left, right, above, below-left, below-right, above-left,
// above-right, rows bottom first. Count 5 and 9 are the ones in use; 1 or
// less changes nothing.
void SoftenRect(ImageBuffer& image, const Rect& rect, std::int32_t count);

// Draws value right-aligned in as many positions as divisor has decimal
// digits, starting at (x, y), with digits cut from a strip whose digit 0 is
// digitZero and whose digits 1 to 9 follow it to the right. Leading zeros
// stay blank; a destination plane is cleared to 0 first and receives the
// strip plane's values under each digit (when both planes are given). A
// value that needs more digits than the divisor provides shows 9 in each
// position, a negative value shows 0; a divisor of 0 or less draws nothing.
void DrawNumber(ImageBuffer& destination, GrayPlane* destinationPlane, const ImageBuffer& strip,
                const GrayPlane* stripPlane, const Rect& digitZero, std::int32_t x, std::int32_t y,
                std::int64_t divisor, std::int64_t value);

}  // namespace ostrel::graphics
