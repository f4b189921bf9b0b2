#include "graphics/pixel_ops.h"

#include <algorithm>
#include <cstring>

#include "graphics/pixel_kernels.h"

namespace ostrel::graphics {

namespace {

using detail::PixelKernels;

struct Bounds {
  std::int64_t width;
  std::int64_t height;
};

Bounds BoundsOf(const ImageBuffer& image) { return {ImageWidth(image), ImageHeight(image)}; }
Bounds BoundsOf(const GrayPlane& plane) { return {plane.width, plane.height}; }
Bounds Smaller(Bounds a, Bounds b) { return {std::min(a.width, b.width), std::min(a.height, b.height)}; }

// Where a clipped copy reads and writes: source (sx, sy) to destination
// (dx, dy), w x h pixels, all inside both.
struct Area {
  std::int32_t dx, dy, sx, sy, w, h;
};

// The clipping rule of the copies and blends: cut what lands right of or
// below the destination, then shift a negative position into the source.
// The arithmetic is 64-bit so that no position or rectangle a script can
// hand in wraps around. After the rule, the source rectangle is also cut to
// the source (or its plane): a rectangle reaching outside it is a caller's
// mistake that must not read beyond the buffer.
bool ClipArea(Bounds dst, std::int32_t x, std::int32_t y, const Rect& rect, Bounds src, Area& out) {
  std::int64_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  std::int64_t px = x, py = y;
  if (r - l + px > dst.width) r = dst.width - px + l;
  if (b - t + py > dst.height) b = dst.height - py + t;
  if (px < 0) {
    l -= px;
    px = 0;
  }
  if (py < 0) {
    t -= py;
    py = 0;
  }
  if (l > r || t > b) return false;
  if (l < 0) {
    px -= l;
    l = 0;
  }
  if (t < 0) {
    py -= t;
    t = 0;
  }
  r = std::min(r, src.width);
  b = std::min(b, src.height);
  if (r <= l || b <= t) return false;
  out =
      Area{static_cast<std::int32_t>(px), static_cast<std::int32_t>(py),    static_cast<std::int32_t>(l),
           static_cast<std::int32_t>(t),  static_cast<std::int32_t>(r - l), static_cast<std::int32_t>(b - t)};
  return true;
}

// Calls row(d, s, y) for the rows of the area in storage order (bottom
// first), y being the source row counted from the top.
template <class RowFn>
void ForEachRow(ImageBuffer& dst, const ImageBuffer& src, const Area& a, RowFn row) {
  const std::ptrdiff_t dstStride = ImageStride(dst);
  const std::ptrdiff_t srcStride = ImageStride(src);
  std::uint8_t* d = PixelAt(dst, a.dx, a.dy + a.h - 1);
  const std::uint8_t* s = PixelAt(src, a.sx, a.sy + a.h - 1);
  for (std::int32_t i = a.h - 1; i >= 0; --i, d += dstStride, s += srcStride) row(d, s, a.sy + i);
}

void CopyRows(ImageBuffer& dst, const ImageBuffer& src, const Area& a) {
  const std::size_t bytes = 3 * static_cast<std::size_t>(a.w);
  ForEachRow(dst, src, a,
             [bytes](std::uint8_t* d, const std::uint8_t* s, std::int32_t) { std::memmove(d, s, bytes); });
}

// The reference kernel set: the formulas one pixel at a time.
constexpr PixelKernels kScalarKernels{
    "scalar",
    {detail::LevelRowReference<0>, detail::LevelRowReference<1>, detail::LevelRowReference<2>},
    {detail::PlaneRowReference<0>, detail::PlaneRowReference<1>, detail::PlaneRowReference<2>},
    {detail::KeyRowReference<false>, detail::KeyRowReference<true>},
};

}  // namespace

namespace detail {

const PixelKernels& ScalarKernels() { return kScalarKernels; }

const PixelKernels& SelectKernels() {
  if (const PixelKernels* avx2 = Avx2Kernels()) return *avx2;
  if (const PixelKernels* sse2 = Sse2Kernels()) return *sse2;
  return kScalarKernels;
}

void BlitWith(const PixelKernels& kernels, ImageBuffer& destination, std::int32_t x, std::int32_t y,
              const ImageBuffer& source, const Rect& sourceRect, std::int32_t keyMode,
              std::uint32_t keyColour) {
  if (keyMode != kKeyNone && keyMode != kKeySource && keyMode != kKeyDestination) return;
  Area a;
  if (!ClipArea(BoundsOf(destination), x, y, sourceRect, BoundsOf(source), a)) return;
  // No pixel carries a key above 24 bits, so such a key protects nothing.
  if (keyMode == kKeyNone || keyColour > 0xFFFFFFu) {
    CopyRows(destination, source, a);
    return;
  }
  const KeyRowFn row = kernels.keyRow[keyMode == kKeySource ? 0 : 1];
  ForEachRow(destination, source, a,
             [row, &a, keyColour](std::uint8_t* d, const std::uint8_t* s, std::int32_t) {
               row(d, s, a.w, keyColour);
             });
}

void BlendLevelWith(const PixelKernels& kernels, ImageBuffer& destination, std::int32_t x, std::int32_t y,
                    const ImageBuffer& source, const Rect& sourceRect, std::int32_t level,
                    std::uint8_t blendMode) {
  if (blendMode > 2) return;
  Area a;
  if (!ClipArea(BoundsOf(destination), x, y, sourceRect, BoundsOf(source), a)) return;
  std::int32_t l = ClampLevel(level);
  if (blendMode == 0) {
    l = ClampWeight(l);
    if (l == 0) return;  // weight 0 leaves every pixel as it is
  }
  const LevelRowFn row = kernels.levelRow[blendMode];
  ForEachRow(destination, source, a,
             [row, &a, l](std::uint8_t* d, const std::uint8_t* s, std::int32_t) { row(d, s, a.w, l); });
}

void BlendPlaneWith(const PixelKernels& kernels, ImageBuffer& destination, std::int32_t x, std::int32_t y,
                    const ImageBuffer& source, const Rect& sourceRect, const GrayPlane& weights,
                    std::int32_t offset, std::uint8_t blendMode) {
  if (blendMode > 2) return;
  Area a;
  if (!ClipArea(BoundsOf(destination), x, y, sourceRect, Smaller(BoundsOf(source), BoundsOf(weights)), a))
    return;
  const std::int32_t o = ClampLevel(offset);
  const PlaneRowFn row = kernels.planeRow[blendMode];
  ForEachRow(destination, source, a,
             [row, &a, &weights, o](std::uint8_t* d, const std::uint8_t* s, std::int32_t sy) {
               row(d, s, weights.Row(sy) + a.sx, a.w, o);
             });
}

}  // namespace detail

void Blit(ImageBuffer& destination, std::int32_t x, std::int32_t y, const ImageBuffer& source,
          const Rect& sourceRect, std::int32_t keyMode, std::uint32_t keyColour) {
  detail::BlitWith(detail::SelectKernels(), destination, x, y, source, sourceRect, keyMode, keyColour);
}

bool BlitCovers(const ImageBuffer& destination, std::int32_t x, std::int32_t y, const ImageBuffer& source,
                const Rect& sourceRect, const Rect& area) {
  const Bounds d = BoundsOf(destination);
  const std::int64_t left = std::max<std::int64_t>(area.left, 0);
  const std::int64_t top = std::max<std::int64_t>(area.top, 0);
  const std::int64_t right = std::min<std::int64_t>(area.right, d.width);
  const std::int64_t bottom = std::min<std::int64_t>(area.bottom, d.height);
  if (right <= left || bottom <= top) return true;
  Area a;
  if (!ClipArea(d, x, y, sourceRect, BoundsOf(source), a)) return false;
  return a.dx <= left && a.dy <= top && std::int64_t{a.dx} + a.w >= right &&
         std::int64_t{a.dy} + a.h >= bottom;
}

void BlendLevel(ImageBuffer& destination, std::int32_t x, std::int32_t y, const ImageBuffer& source,
                const Rect& sourceRect, std::int32_t level, std::uint8_t blendMode) {
  detail::BlendLevelWith(detail::SelectKernels(), destination, x, y, source, sourceRect, level, blendMode);
}

void BlendPlane(ImageBuffer& destination, std::int32_t x, std::int32_t y, const ImageBuffer& source,
                const Rect& sourceRect, const GrayPlane& weights, std::int32_t offset,
                std::uint8_t blendMode) {
  detail::BlendPlaneWith(detail::SelectKernels(), destination, x, y, source, sourceRect, weights, offset,
                         blendMode);
}

void BlitWithPlane(ImageBuffer& destination, std::int32_t x, std::int32_t y, const ImageBuffer& source,
                   const Rect& sourceRect, const GrayPlane& sourcePlane, GrayPlane& destinationPlane) {
  Area a;
  if (!ClipArea(Smaller(BoundsOf(destination), BoundsOf(destinationPlane)), x, y, sourceRect,
                Smaller(BoundsOf(source), BoundsOf(sourcePlane)), a)) {
    return;
  }
  const std::size_t bytes = 3 * static_cast<std::size_t>(a.w);
  const std::int32_t dyFromSy = a.dy - a.sy;
  ForEachRow(destination, source, a, [&](std::uint8_t* d, const std::uint8_t* s, std::int32_t sy) {
    std::memmove(d, s, bytes);
    std::memmove(destinationPlane.Row(sy + dyFromSy) + a.dx, sourcePlane.Row(sy) + a.sx,
                 static_cast<std::size_t>(a.w));
  });
}

void FillImageRect(ImageBuffer& image, std::uint32_t fillColour, const Rect& rect) {
  const std::int64_t l = std::max<std::int64_t>(rect.left, 0);
  const std::int64_t t = std::max<std::int64_t>(rect.top, 0);
  const std::int64_t r = std::min<std::int64_t>(rect.right, ImageWidth(image));
  const std::int64_t b = std::min<std::int64_t>(rect.bottom, ImageHeight(image));
  if (r <= l || b <= t) return;
  const std::uint8_t pixel[3] = {static_cast<std::uint8_t>(fillColour >> 16),
                                 static_cast<std::uint8_t>(fillColour >> 8),
                                 static_cast<std::uint8_t>(fillColour)};
  // Fill the bottom row of the rectangle pixel by pixel, then copy it up.
  const std::size_t bytes = 3 * static_cast<std::size_t>(r - l);
  std::uint8_t* first = PixelAt(image, static_cast<std::int32_t>(l), static_cast<std::int32_t>(b - 1));
  for (std::size_t i = 0; i < bytes; i += 3) std::memcpy(first + i, pixel, 3);
  const std::ptrdiff_t stride = ImageStride(image);
  std::uint8_t* row = first + stride;
  for (std::int64_t y = b - 2; y >= t; --y, row += stride) std::memcpy(row, first, bytes);
}

namespace {

// Softens one row in place: each pixel is pulled halfway toward its first N
// neighbours (offsets in order) in turn, c = c + ((n - c) * 128 >> 8), which
// is c + ((n - c) >> 1). The pixel is kept in registers and stored once; the
// neighbours are read from the picture, where those left of it and in the
// row below are softened already, as the in-place order has it. The offsets
// are copied so that the stores cannot be taken to change them.
template <int N>
void SoftenRow(std::uint8_t* c, std::size_t pixels, const std::ptrdiff_t* order) {
  std::ptrdiff_t k[N];
  for (int n = 0; n < N; ++n) k[n] = order[n];
  for (std::size_t i = 0; i < pixels; ++i, c += 3) {
    int b = c[0], g = c[1], r = c[2];
#pragma GCC unroll 8
    for (int n = 0; n < N; ++n) {
      const std::uint8_t* s = c + k[n];
      b += (s[0] - b) >> 1;
      g += (s[1] - g) >> 1;
      r += (s[2] - r) >> 1;
    }
    c[0] = static_cast<std::uint8_t>(b);
    c[1] = static_cast<std::uint8_t>(g);
    c[2] = static_cast<std::uint8_t>(r);
  }
}

using SoftenRowFn = void (*)(std::uint8_t*, std::size_t, const std::ptrdiff_t*);
constexpr SoftenRowFn kSoftenRows[8] = {SoftenRow<1>, SoftenRow<2>, SoftenRow<3>, SoftenRow<4>,
                                        SoftenRow<5>, SoftenRow<6>, SoftenRow<7>, SoftenRow<8>};

}  // namespace

void SoftenRect(ImageBuffer& image, const Rect& rect, std::int32_t count) {
  const std::int32_t neighbours = std::clamp(count - 1, 0, 8);
  if (neighbours == 0) return;
  // Cut the rectangle to the picture, then shrink it so that every processed
  // pixel has all eight neighbours inside it.
  const std::int64_t l = std::max<std::int64_t>(rect.left, 0) + 1;
  const std::int64_t t = std::max<std::int64_t>(rect.top, 0) + 1;
  const std::int64_t r = std::min<std::int64_t>(rect.right, ImageWidth(image)) - 1;
  const std::int64_t b = std::min<std::int64_t>(rect.bottom, ImageHeight(image)) - 1;
  if (r <= l || b <= t) return;
  const std::ptrdiff_t stride = ImageStride(image);
  // Below on screen is the previous row in storage.
  const std::ptrdiff_t order[8] = {-stride, -3, 3, stride, -stride - 3, -stride + 3, stride - 3, stride + 3};
  const std::size_t pixels = static_cast<std::size_t>(r - l);
  const SoftenRowFn softenRow = kSoftenRows[neighbours - 1];
  std::uint8_t* row = PixelAt(image, static_cast<std::int32_t>(l), static_cast<std::int32_t>(b - 1));
  for (std::int64_t y = b - 1; y >= t; --y, row += stride) softenRow(row, pixels, order);
}

void DrawNumber(ImageBuffer& destination, GrayPlane* destinationPlane, const ImageBuffer& strip,
                const GrayPlane* stripPlane, const Rect& digitZero, std::int32_t x, std::int32_t y,
                std::int64_t divisor, std::int64_t value) {
  if (destinationPlane != nullptr) FillGrayPlane(*destinationPlane, 0);
  if (divisor <= 0) return;
  // Beyond 10^18 the digit arithmetic below would overflow; no field is that wide.
  constexpr std::int64_t kMaxDivisor = 1'000'000'000'000'000'000;
  const bool withPlanes = destinationPlane != nullptr && stripPlane != nullptr;
  const std::int64_t wd = std::int64_t{digitZero.right} - digitZero.left;
  std::int64_t px = x;
  bool drawn = false;
  for (std::int64_t d = std::min(divisor, kMaxDivisor); d != 0; d /= 10, px += wd) {
    // Digits outside 0 to 9 would take rectangles beside the strip's ten
    // digits; they are held at 9 (too large a value) and 0 (negative).
    const std::int64_t q = std::clamp<std::int64_t>(value / d, 0, 9);
    value -= q * d;
    if (q == 0 && !drawn && d != 1) continue;
    drawn = true;
    const std::int64_t left = digitZero.left + q * wd;
    const std::int64_t right = digitZero.right + q * wd;
    if (px < INT32_MIN || px > INT32_MAX || left < INT32_MIN || right > INT32_MAX) continue;
    const Rect cell{static_cast<std::int32_t>(left), digitZero.top, static_cast<std::int32_t>(right),
                    digitZero.bottom};
    if (withPlanes) {
      BlitWithPlane(destination, static_cast<std::int32_t>(px), y, strip, cell, *stripPlane,
                    *destinationPlane);
    } else {
      Blit(destination, static_cast<std::int32_t>(px), y, strip, cell, kKeyNone, 0);
    }
  }
}

}  // namespace ostrel::graphics
