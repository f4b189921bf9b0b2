// The row kernels behind the blends and keyed copies, and the formulas they
// implement.
//
// The pixel operations clip once and then hand each row to a kernel picked
// before the loop. There are kernel sets for plain C++ (the reference: the
// formulas exactly as written, one pixel at a time), SSE2 and AVX2; the
// vector sets must give the reference's bytes for every input, which the
// tests check by running the operations with each set. SelectKernels picks
// the best set the processor supports, at every call (the test is cheap and
// keeps no state).
//
// Internal to the graphics library; callers use pixel_ops.h.
#pragma once

#include <cstdint>

#include "graphics/image_buffer.h"

namespace ostrel::graphics::detail {

// ------------------------------------------------------------- formulas ---

// The formulas have internal linkage on purpose: the AVX2 kernels include
// them in a unit built for AVX2, and a shared inline copy from there must
// never be what the other units call on a processor without it.
namespace {

// (blue + green + red) / 3 of the pixel at p.
constexpr int Brightness(const std::uint8_t* p) { return (p[0] + p[1] + p[2]) / 3; }

constexpr int ClampWeight(int w) { return w < 0 ? 0 : (w > 255 ? 255 : w); }

// Levels and offsets beyond this change no weight (every weight formula
// saturates well inside it), so callers clamp to it first and the arithmetic
// cannot overflow.
inline constexpr int kLevelLimit = 1024;
constexpr int ClampLevel(std::int32_t level) {
  return level < -kLevelLimit ? -kLevelLimit : (level > kLevelLimit ? kLevelLimit : level);
}

// The weight of a level blend in mode M (0 even, 1 darker first, 2 brighter
// first) for the source pixel s; integer division truncates toward zero.
template <int M>
constexpr int LevelWeight(int level, const std::uint8_t* s) {
  if constexpr (M == 0) {
    return ClampWeight(level);
  } else if constexpr (M == 1) {
    return ClampWeight((level - Brightness(s) + 255) / 2);
  } else {
    return ClampWeight((Brightness(s) + level) / 2);
  }
}

// The weight of a plane blend in mode M from the plane value p.
template <int M>
constexpr int PlaneWeight(int p, int offset, const std::uint8_t* s) {
  if constexpr (M == 0) {
    return ClampWeight(p + offset);
  } else if constexpr (M == 1) {
    return ClampWeight((p - Brightness(s) + 255) / 2 + offset);
  } else {
    return ClampWeight((Brightness(s) + p) / 2 + offset);
  }
}

// D + ((S - D) * w >> 8) with an arithmetic shift: the floor of the division.
constexpr std::uint8_t BlendChannel(int d, int s, int w) {
  return static_cast<std::uint8_t>(d + (((s - d) * w) >> 8));
}

// The three bytes of a pixel read as a little-endian number: the key colour.
constexpr std::uint32_t KeyColourOf(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
}

// One pixel of a blend: the weight computed by the caller; at weight 255 a
// plane blend copies the source exactly.
template <bool kExactAt255>
inline void BlendPixel(std::uint8_t* d, const std::uint8_t* s, int w) {
  if (kExactAt255 && w == 255) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    return;
  }
  d[0] = BlendChannel(d[0], s[0], w);
  d[1] = BlendChannel(d[1], s[1], w);
  d[2] = BlendChannel(d[2], s[2], w);
}

// Reference rows, also used by the vector sets for their tails.
template <int M>
inline void LevelRowReference(std::uint8_t* d, const std::uint8_t* s, std::int32_t pixels,
                              std::int32_t level) {
  for (std::int32_t i = 0; i < pixels; ++i, d += 3, s += 3) BlendPixel<false>(d, s, LevelWeight<M>(level, s));
}

template <int M>
inline void PlaneRowReference(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* plane,
                              std::int32_t pixels, std::int32_t offset) {
  for (std::int32_t i = 0; i < pixels; ++i, d += 3, s += 3) {
    BlendPixel<true>(d, s, PlaneWeight<M>(plane[i], offset, s));
  }
}

// Source key (kDestination false): copy unless the source pixel has the key
// colour. Destination key: copy unless the destination pixel has it.
template <bool kDestination>
inline void KeyRowReference(std::uint8_t* d, const std::uint8_t* s, std::int32_t pixels, std::uint32_t key) {
  for (std::int32_t i = 0; i < pixels; ++i, d += 3, s += 3) {
    const std::uint32_t keyed = kDestination ? KeyColourOf(d) : KeyColourOf(s);
    if (keyed == key) continue;
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

}  // namespace

// --------------------------------------------------------------- kernels ---

// Level rows get the level already clamped with ClampLevel (mode 0: the
// weight, 0 to 255); plane rows get the offset clamped with ClampLevel and
// the plane values of the row's source pixels. Key rows get a key colour
// below 2^24 (a larger one matches nothing and never reaches them).
using LevelRowFn = void (*)(std::uint8_t* d, const std::uint8_t* s, std::int32_t pixels, std::int32_t level);
using PlaneRowFn = void (*)(std::uint8_t* d, const std::uint8_t* s, const std::uint8_t* plane,
                            std::int32_t pixels, std::int32_t offset);
using KeyRowFn = void (*)(std::uint8_t* d, const std::uint8_t* s, std::int32_t pixels, std::uint32_t key);

struct PixelKernels {
  const char* name;
  LevelRowFn levelRow[3];
  PlaneRowFn planeRow[3];
  KeyRowFn keyRow[2];  // [0] source key, [1] destination key
};

const PixelKernels& ScalarKernels();
// Null when the set is not built for this target or the processor lacks it.
const PixelKernels* Sse2Kernels();
const PixelKernels* Avx2Kernels();
// The fastest available set.
const PixelKernels& SelectKernels();

// The operations of pixel_ops.h with an explicit kernel set, for the tests
// that hold every set against the reference.
void BlitWith(const PixelKernels& kernels, ImageBuffer& destination, std::int32_t x, std::int32_t y,
              const ImageBuffer& source, const Rect& sourceRect, std::int32_t keyMode,
              std::uint32_t keyColour);
void BlendLevelWith(const PixelKernels& kernels, ImageBuffer& destination, std::int32_t x, std::int32_t y,
                    const ImageBuffer& source, const Rect& sourceRect, std::int32_t level,
                    std::uint8_t blendMode);
void BlendPlaneWith(const PixelKernels& kernels, ImageBuffer& destination, std::int32_t x, std::int32_t y,
                    const ImageBuffer& source, const Rect& sourceRect, const GrayPlane& weights,
                    std::int32_t offset, std::uint8_t blendMode);

}  // namespace ostrel::graphics::detail
