/*
 * Checks copying, blending, filling, softening and number drawing on pictures of a few pixels,
 * whose results can be worked out by hand. The tests fill small pictures, run an operation and
 * read the destination back pixel by pixel; tables of cases drive the clipping, key, blend and
 * number tests. Filled marks the row padding, and ExpectPaddingIntact later finds writes that ran
 * past a row's pixels. Px lists blue, green, red, whereas a fill colour has red in its low byte
 * and a key colour has blue there.
 */
#include "graphics/pixel_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "unit/graphics/image_test_util.h"

namespace ostrel::graphics {
namespace {

using test::Filled;
using test::Get;
using test::Px;
using test::Set;

// Every row's padding still holds the 0xAB that Filled put there.
void ExpectPaddingIntact(const ImageBuffer& image) {
  const int w = ImageWidth(image);
  const std::ptrdiff_t stride = ImageStride(image);
  for (int r = 0; r < ImageHeight(image); ++r) {
    // Padding runs from the end of the pixels, three bytes each, to the stride. Where 3 * w equals
    // the stride there is none and nothing is checked.
    for (std::ptrdiff_t i = 3 * w; i < stride; ++i) {
      // A failed ASSERT_EQ leaves only this helper: the first bad byte is reported and the calling
      // test goes on.
      ASSERT_EQ(image.bits()[r * stride + i], 0xAB) << "row " << r << " byte " << i;
    }
  }
}

// A source whose pixels say where they come from: blue 10 + x, green 20 + y.
Px SourcePx(int x, int y) {
  // No channel is 0 for the small pictures used here, so a drawn pixel always differs from the
  // black destination.
  return Px{static_cast<std::uint8_t>(10 + x), static_cast<std::uint8_t>(20 + y), 99};
}
ImageBuffer CoordinateSource(int w, int h) {
  ImageBuffer image = Filled(w, h, Px{});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Set(image, x, y, SourcePx(x, y));
  return image;
}

// ------------------------------------------------------------- clipping ---

struct ClipCase {
  const char* what;
  // Where the top-left corner of rect lands, not that of the whole source: with rect.left 1 and x
  // -1, source column 2 is the first one visible, in column 0.
  int x, y;
  Rect rect;
  // The expected destination area and the source pixel at its top-left;
  // w == 0: nothing is drawn.
  int dx, dy, sx, sy, w, h;
};

// A 4 x 3 destination, a 3 x 2 source.
const ClipCase kClipCases[] = {
    {"inside", 1, 1, {0, 0, 3, 2}, 1, 1, 0, 0, 3, 2},
    {"left of the destination skips columns", -1, 0, {0, 0, 3, 2}, 0, 0, 1, 0, 2, 2},
    {"above the destination skips rows", 0, -1, {0, 0, 3, 2}, 0, 0, 0, 1, 3, 1},
    {"past the right edge is cut", 2, 0, {0, 0, 3, 2}, 2, 0, 0, 0, 2, 2},
    {"past the bottom edge is cut", 0, 2, {0, 0, 3, 2}, 0, 2, 0, 0, 3, 1},
    {"both corners", -1, -1, {0, 0, 3, 2}, 0, 0, 1, 1, 2, 1},
    {"part of the source", 0, 0, {1, 1, 3, 2}, 0, 0, 1, 1, 2, 1},
    {"part of the source, left of the destination", -1, 1, {1, 0, 3, 2}, 0, 1, 2, 0, 1, 2},
    {"at the right edge", 4, 0, {0, 0, 3, 2}, 0, 0, 0, 0, 0, 0},
    {"beyond the right edge", 9, 0, {0, 0, 3, 2}, 0, 0, 0, 0, 0, 0},
    {"at the bottom edge", 0, 3, {0, 0, 3, 2}, 0, 0, 0, 0, 0, 0},
    {"wholly left", -3, 0, {0, 0, 3, 2}, 0, 0, 0, 0, 0, 0},
    {"wholly above", 0, -5, {0, 0, 3, 2}, 0, 0, 0, 0, 0, 0},
    {"zero width", 0, 0, {1, 0, 1, 2}, 0, 0, 0, 0, 0, 0},
    {"zero height", 0, 0, {0, 1, 3, 1}, 0, 0, 0, 0, 0, 0},
    {"inverted", 0, 0, {2, 0, 1, 2}, 0, 0, 0, 0, 0, 0},
    {"positions a script cannot mean", INT32_MIN, INT32_MAX, {0, 0, 3, 2}, 0, 0, 0, 0, 0, 0},
    {"huge rectangle (cut to a width beside the source)",
     0,
     0,
     {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
     0,
     0,
     0,
     0,
     0,
     0},
    // Rectangles outside the source are the caller's mistake; only the part
    // inside the source is drawn.
    {"source rectangle left of the source", 0, 0, {-1, 0, 2, 2}, 1, 0, 0, 0, 2, 2},
    {"source rectangle past the source", 0, 0, {1, 0, 7, 9}, 0, 0, 1, 0, 2, 2},
};

// An operation under test and what it makes of a source pixel over black.
struct ClipOp {
  const char* name;
  std::function<void(ImageBuffer& dst, int x, int y, const ImageBuffer& src, const Rect& r)> run;
  // Gives the expected pixel, so that operations which do not reproduce the source exactly can
  // share the clipping table.
  std::function<Px(Px)> result;
};

TEST(PixelOps, EveryCopyAndBlendClipsTheSameWay) {
  GrayPlanePtr opaque;
  // This plane has the size of the source, while target below has the size of the destination,
  // because BlitWithPlane reads the one and writes the other.
  MakeFilledGrayPlane(3, 2, 255, opaque);
  GrayPlanePtr target;
  MakeFilledGrayPlane(4, 3, 0, target);
  const auto same = [](Px p) { return p; };
  const auto level255 = [](Px p) {
    // 0 + (S * 255 >> 8): a level blend never quite reaches the source.
    auto f = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 255 >> 8); };
    // Every nonzero channel comes out one lower: 10 * 255 >> 8 is 9, and 99 becomes 98.
    return Px{f(p.b), f(p.g), f(p.r)};
  };
  // The key 0xFF00FF occurs neither in the source, whose green is at least 20, nor in the black
  // destination, so both keyed modes must act as plain copies here.
  const ClipOp ops[] = {
      {"Blit mode 0", [](auto& d, int x, int y, auto& s, auto& r) { Blit(d, x, y, s, r, kKeyNone, 0); },
       same},
      {"Blit mode 1",
       [](auto& d, int x, int y, auto& s, auto& r) { Blit(d, x, y, s, r, kKeySource, 0xFF00FF); }, same},
      {"Blit mode 2",
       [](auto& d, int x, int y, auto& s, auto& r) { Blit(d, x, y, s, r, kKeyDestination, 0xFF00FF); }, same},
      {"BlendLevel", [](auto& d, int x, int y, auto& s, auto& r) { BlendLevel(d, x, y, s, r, 255, 0); },
       level255},
      {"BlendPlane",
       [&](auto& d, int x, int y, auto& s, auto& r) { BlendPlane(d, x, y, s, r, *opaque, 0, 0); }, same},
      {"BlitWithPlane",
       [&](auto& d, int x, int y, auto& s, auto& r) { BlitWithPlane(d, x, y, s, r, *opaque, *target); },
       same},
  };
  ImageBuffer source(CoordinateSource(3, 2));
  for (const ClipOp& op : ops) {
    for (const ClipCase& c : kClipCases) {
      SCOPED_TRACE(std::string(op.name) + ": " + c.what);
      ImageBuffer dst(Filled(4, 3, Px{}));
      // The plane is shared by all cases, so what the last one wrote has to be cleared first.
      FillGrayPlane(*target, 0);
      op.run(dst, c.x, c.y, source, c.rect);
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
          // The area is half-open, so a case with w == 0 has no pixel inside and the whole
          // destination must stay black.
          const bool inside = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h;
          // Steps from the area's corner in the destination to the same offset in the source. For
          // dx 0 and sx 1, destination column 1 shows source column 2, which is blue 12.
          const Px want = inside ? op.result(SourcePx(c.sx + x - c.dx, c.sy + y - c.dy)) : Px{};
          EXPECT_EQ(Get(dst, x, y), want) << "at " << x << "," << y;
          if (std::string(op.name) == "BlitWithPlane") {
            // The plane must be clipped exactly like the picture: 255 arrives where a pixel was
            // copied, and the 0 stays elsewhere.
            EXPECT_EQ(target->Row(y)[x], inside ? 255 : 0);
          }
        }
      }
      ExpectPaddingIntact(dst);
    }
  }
}

TEST(PixelOps, RowPaddingIsNeverWrittenForWidthsOneToFour) {
  // Row lengths of 3, 6, 9 and 12 bytes leave every possible remainder when divided by four.
  for (int w = 1; w <= 4; ++w) {
    SCOPED_TRACE(w);
    ImageBuffer dst(Filled(w, 2, Px{1, 2, 3}));
    ImageBuffer src(Filled(w, 2, Px{200, 100, 50}));
    GrayPlanePtr plane;
    MakeFilledGrayPlane(w, 2, 128, plane);
    const Rect all{0, 0, w, 2};
    Blit(dst, 0, 0, src, all, kKeyNone, 0);
    BlendLevel(dst, 0, 0, src, all, 100, 1);
    BlendPlane(dst, 0, 0, src, all, *plane, 0, 0);
    // Covers whatever the copy and the blends left, so the pixel check at the end concerns only
    // this fill and the soften after it.
    FillImageRect(dst, 0x123456, all);
    // With two rows no pixel has all eight neighbours, so the filled colour must survive.
    SoftenRect(dst, all, 9);
    ExpectPaddingIntact(dst);
    EXPECT_EQ(Get(dst, w - 1, 1), (Px{0x12, 0x34, 0x56}));
  }
}

// ----------------------------------------------------------- colour keys ---

TEST(PixelOps, BlitKeyModes) {
  const Px magenta{255, 0, 255};
  // One step of green away from the key, to show that keys are compared exactly and not within a
  // tolerance.
  const Px nearMagenta{255, 1, 255};
  const Px yellow{0, 255, 255};
  const Px black{};
  const Px mark{7, 7, 7};
  ImageBuffer src(Filled(4, 1, black));
  Set(src, 0, 0, magenta);
  Set(src, 1, 0, nearMagenta);
  Set(src, 2, 0, yellow);

  struct Case {
    const char* what;
    // A plain integer, so that the table can also hold 3 and -1, which are not valid modes.
    std::int32_t mode;
    std::uint32_t key;
    std::vector<Px> want;  // the destination row afterwards
  };
  // The destination starts as mark, magenta, mark, mark.
  const Case cases[] = {
      {"mode 0 copies every pixel", kKeyNone, 0xFF00FF, {magenta, nearMagenta, yellow, black}},
      {"mode 1 leaves magenta source pixels out", kKeySource, 0xFF00FF, {mark, nearMagenta, yellow, black}},
      {"mode 1 with black as key", kKeySource, 0x000000, {magenta, nearMagenta, yellow, mark}},
      {"mode 2 protects magenta destination pixels",
       kKeyDestination,
       0xFF00FF,
       {magenta, magenta, yellow, black}},
      {"a key above 24 bits matches nothing", kKeySource, 0x1FF00FF, {magenta, nearMagenta, yellow, black}},
      {"a key above 24 bits protects nothing",
       kKeyDestination,
       0x1FF00FF,
       {magenta, nearMagenta, yellow, black}},
      {"mode 3 copies nothing", 3, 0xFF00FF, {mark, magenta, mark, mark}},
      {"mode -1 copies nothing", -1, 0xFF00FF, {mark, magenta, mark, mark}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuffer dst(Filled(4, 1, mark));
    // In mode 2 this pixel holds back the near-magenta source pixel above it; in modes 0 and 1 it
    // is overwritten.
    Set(dst, 1, 0, magenta);
    Blit(dst, 0, 0, src, Rect{0, 0, 4, 1}, c.mode, c.key);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Get(dst, x, 0), c.want[x]) << test::ToString(Get(dst, x, 0));
  }
}

TEST(PixelOps, FillColourAndKeyColourAreDifferentEncodings) {
  ImageBuffer image(Filled(3, 2, Px{}));
  FillImageRect(image, 255, Rect{0, 0, 3, 1});       // red in the low byte
  FillImageRect(image, 0xFF0000, Rect{0, 1, 2, 2});  // blue in the high byte
  EXPECT_EQ(Get(image, 0, 0), (Px{0, 0, 255}));
  EXPECT_EQ(Get(image, 2, 0), (Px{0, 0, 255}));
  EXPECT_EQ(Get(image, 1, 1), (Px{255, 0, 0}));
  EXPECT_EQ(Get(image, 2, 1), (Px{}));
  ExpectPaddingIntact(image);

  // The red pixel's key colour is 255 * 65536; the key 255 is pure blue.
  ImageBuffer dst(Filled(3, 2, Px{1, 1, 1}));
  Blit(dst, 0, 0, image, Rect{0, 0, 3, 2}, kKeySource, 0xFF0000);
  // The red source pixel matches the key 0xFF0000 and is left out, so the destination keeps its
  // old value; the blue one is copied.
  EXPECT_EQ(Get(dst, 0, 0), (Px{1, 1, 1}));
  EXPECT_EQ(Get(dst, 0, 1), (Px{255, 0, 0}));
  // Draws over the result of the first copy. The key 255 now leaves the blue pixels out, so the
  // blue still found at (0, 1) is the one copied before.
  Blit(dst, 0, 0, image, Rect{0, 0, 3, 2}, kKeySource, 255);
  EXPECT_EQ(Get(dst, 0, 0), (Px{0, 0, 255}));
  EXPECT_EQ(Get(dst, 0, 1), (Px{255, 0, 0}));
}

// --------------------------------------------------------------- blends ---

struct BlendCase {
  const char* what;
  // The source pixel, then the destination pixel before the blend.
  Px s, d;
  std::int32_t level;  // level, or offset for plane blends
  std::uint8_t mode;
  std::uint8_t plane;  // plane blends only
  Px want;
};

TEST(PixelOps, BlendLevelFormulas) {
  // The values follow D + ((S - D) * weight >> 8), with the shift rounding down. From 100 to 200
  // at 255 that is 100 + 99 = 199; from 200 to 100 it is 200 - 100 = 100, since -99.6 rounds to
  // -100. In modes 1 and 2 the weight is clamped after brightness is mixed in: INT32_MAX in mode 1
  // gives 255, not the 225 of level 255.
  const BlendCase cases[] = {
      {"weight 255: above the source ends one short, below ends on it",
       {200, 100, 0},
       {100, 200, 0},
       255,
       0,
       0,
       {199, 100, 0}},
      {"weight 0 leaves the destination", {200, 100, 0}, {100, 200, 50}, 0, 0, 0, {100, 200, 50}},
      {"half way, both directions", {255, 0, 10}, {0, 255, 10}, 128, 0, 0, {127, 127, 10}},
      {"levels above 255 clamp", {200, 100, 0}, {100, 200, 0}, 100000, 0, 0, {199, 100, 0}},
      {"negative levels clamp", {200, 100, 0}, {100, 200, 0}, -7, 0, 0, {100, 200, 0}},
      {"extreme levels clamp", {200, 100, 0}, {100, 200, 0}, INT32_MIN, 0, 0, {100, 200, 0}},
      // brightness (30 + 60 + 90) / 3 = 60
      {"mode 1: (255 - 60 + 255) / 2 = 225", {30, 60, 90}, {0, 0, 0}, 255, 1, 0, {26, 52, 79}},
      {"mode 1 favours dark pixels", {0, 0, 0}, {200, 200, 200}, -10, 1, 0, {104, 104, 104}},
      {"mode 1 at a huge level", {30, 60, 90}, {0, 0, 0}, INT32_MAX, 1, 0, {29, 59, 89}},
      {"mode 2: (60 + 100) / 2 = 80", {30, 60, 90}, {0, 0, 0}, 100, 2, 0, {9, 18, 28}},
      {"mode 2 at a very low level", {30, 60, 90}, {9, 9, 9}, INT32_MIN, 2, 0, {9, 9, 9}},
      {"mode 3 draws nothing", {30, 60, 90}, {1, 2, 3}, 255, 3, 0, {1, 2, 3}},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuffer src(Filled(1, 1, c.s));
    ImageBuffer dst(Filled(1, 1, c.d));
    BlendLevel(dst, 0, 0, src, Rect{0, 0, 1, 1}, c.level, c.mode);
    EXPECT_EQ(Get(dst, 0, 0), c.want) << test::ToString(Get(dst, 0, 0));
  }
}

TEST(PixelOps, BlendPlaneFormulas) {
  // In mode 0 the weight is plane plus offset, clamped to 0..255. Unlike in BlendLevel, a weight
  // of 255 copies the source exactly. The part-way wipe has 100 - 36 = 64, and 255 * 64 >> 8 is
  // 63. In mode 2 the offset is added after the halving, so 80 + 175 reaches 255.
  const BlendCase cases[] = {
      {"plane 0, offset 255 copies the source exactly",
       {200, 100, 0},
       {100, 200, 9},
       255,
       0,
       0,
       {200, 100, 0}},
      {"plane 255, offset -255 leaves the destination",
       {200, 100, 0},
       {100, 200, 9},
       -255,
       0,
       255,
       {100, 200, 9}},
      {"plane 255 copies exactly", {200, 100, 0}, {100, 200, 9}, 0, 0, 255, {200, 100, 0}},
      {"plane 128", {255, 0, 10}, {0, 255, 10}, 0, 0, 128, {127, 127, 10}},
      {"wipe: hidden until the level passes -p", {200, 200, 200}, {0, 0, 0}, -100, 0, 100, {0, 0, 0}},
      {"wipe: part way", {255, 255, 255}, {0, 0, 0}, -36, 0, 100, {63, 63, 63}},
      {"wipe: shown at 255 - p", {201, 202, 203}, {0, 0, 0}, 155, 0, 100, {201, 202, 203}},
      {"offsets beyond 255 clamp", {201, 202, 203}, {0, 0, 0}, INT32_MAX, 0, 0, {201, 202, 203}},
      {"offsets below -255 clamp", {201, 202, 203}, {5, 5, 5}, INT32_MIN, 0, 255, {5, 5, 5}},
      // brightness 60: (100 - 60 + 255) / 2 = 147
      {"mode 1", {30, 60, 90}, {0, 0, 0}, 0, 1, 100, {17, 34, 51}},
      {"mode 2: (60 + 100) / 2 + 10 = 90", {30, 60, 90}, {0, 0, 0}, 10, 2, 100, {10, 21, 31}},
      {"mode 2 reaching 255 copies exactly", {30, 60, 90}, {0, 0, 0}, 175, 2, 100, {30, 60, 90}},
      {"mode 3 draws nothing", {30, 60, 90}, {1, 2, 3}, 255, 3, 100, {1, 2, 3}},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuffer src(Filled(1, 1, c.s));
    ImageBuffer dst(Filled(1, 1, c.d));
    GrayPlanePtr plane;
    MakeFilledGrayPlane(1, 1, c.plane, plane);
    // The level field serves as the offset here.
    BlendPlane(dst, 0, 0, src, Rect{0, 0, 1, 1}, *plane, c.level, c.mode);
    EXPECT_EQ(Get(dst, 0, 0), c.want) << test::ToString(Get(dst, 0, 0));
  }
}

TEST(PixelOps, BlendPlaneReadsThePlaneAtTheSourcePosition) {
  ImageBuffer src(Filled(3, 2, Px{200, 200, 200}));
  GrayPlanePtr plane;
  MakeFilledGrayPlane(3, 2, 0, plane);
  plane->Row(1)[2] = 255;  // only source pixel (2, 1) is opaque
  ImageBuffer dst(Filled(2, 2, Px{}));
  // The rectangle starts at column 1, so source pixel (2, 1) lands at (1, 1). Reading the plane at
  // the destination position would find 0 there and leave the pixel black.
  BlendPlane(dst, 0, 0, src, Rect{1, 0, 3, 2}, *plane, 0, 0);
  EXPECT_EQ(Get(dst, 1, 1), (Px{200, 200, 200}));
  EXPECT_EQ(Get(dst, 0, 0), Px{});
  EXPECT_EQ(Get(dst, 1, 0), Px{});
  EXPECT_EQ(Get(dst, 0, 1), Px{});
}

TEST(PixelOps, PlanesSmallerThanTheirPictureAreNotReadPastTheirEnd) {
  ImageBuffer src(Filled(4, 4, Px{200, 200, 200}));
  GrayPlanePtr small;
  MakeFilledGrayPlane(2, 1, 255, small);
  ImageBuffer dst(Filled(4, 4, Px{}));
  BlendPlane(dst, 0, 0, src, Rect{0, 0, 4, 4}, *small, 0, 0);
  EXPECT_EQ(Get(dst, 1, 0), (Px{200, 200, 200}));
  // To the right of the plane's two columns, and below its single row in the next check, the
  // source is not drawn at all, as if the plane were 0 there.
  EXPECT_EQ(Get(dst, 2, 0), Px{});
  EXPECT_EQ(Get(dst, 0, 1), Px{});
}

// ------------------------------------------------------------- soften ---

// A gray picture from rows of values, top row first.
ImageBuffer Gray(const std::vector<std::vector<int>>& rows) {
  const int h = static_cast<int>(rows.size());
  // The first row sets the width, so there must be at least one row and the others must not be
  // shorter.
  const int w = static_cast<int>(rows[0].size());
  ImageBuffer image = Filled(w, h, Px{});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto v = static_cast<std::uint8_t>(rows[y][x]);
      Set(image, x, y, Px{v, v, v});
    }
  return image;
}

TEST(PixelOps, SoftenRectPullsTowardNeighboursInOrder) {
  // Only the centre has all eight neighbours inside the rectangle.
  const std::vector<std::vector<int>> rows = {{30, 200, 60}, {40, 0, 80}, {10, 100, 20}};
  struct Case {
    // The pixel itself counts as one: 5 takes in four neighbours and 9 all eight, while 1, 0 and
    // negative counts take in none. Each step halves the sum of the value so far and the
    // neighbour, rounding down.
    std::int32_t count;
    int centre;
  };
  // 5: below 100 -> 50, left 40 -> 45, right 80 -> 62, above 200 -> 131;
  // 9 goes on: below-left 10 -> 70, below-right 20 -> 45, above-left 30 -> 37,
  // above-right 60 -> 48.
  for (const Case c : {Case{5, 131}, Case{9, 48}, Case{1, 0}, Case{0, 0}, Case{-4, 0}}) {
    SCOPED_TRACE(c.count);
    ImageBuffer image(Gray(rows));
    SoftenRect(image, Rect{0, 0, 3, 3}, c.count);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        // The outer pixels lack a neighbour inside the rectangle, so they must keep their values
        // whatever the count.
        const int want = x == 1 && y == 1 ? c.centre : rows[y][x];
        EXPECT_EQ(Get(image, x, y).g, want) << x << "," << y;
      }
  }
}

TEST(PixelOps, SoftenRectWorksInPlaceBottomRowFirst) {
  // Column 1 is processed at rows 2 and then 1: row 1 sees the new row 2.
  ImageBuffer image(Gray({{255, 0, 255}, {255, 0, 255}, {255, 0, 255}, {255, 255, 255}}));
  SoftenRect(image, Rect{0, 0, 3, 4}, 5);
  // Below 255 -> 127, left 255 -> 191, right 255 -> 223, above 0 -> 111.
  EXPECT_EQ(Get(image, 1, 2).b, 111);
  // Below is the new 111 -> 55, then left -> 155, right -> 205, above 0 -> 102. Working from the
  // old 0 below would give 95.
  EXPECT_EQ(Get(image, 1, 1).b, 102);
  EXPECT_EQ(Get(image, 1, 0).b, 0);
  EXPECT_EQ(Get(image, 1, 3).b, 255);
  // A rectangle reaching outside the picture is cut to it.
  SoftenRect(image, Rect{-5, -5, 50, 50}, 9);
  // The oversized rectangle is checked only for stray writes into the padding, not for its pixel
  // values.
  ExpectPaddingIntact(image);
}

// -------------------------------------------------------------- numbers ---

// A strip of ten 2-pixel digits, one row, below a row of filler so that
// the digit rectangle does not start at the top: digit k is blue 100 + k.
struct Strip {
  ImageBuffer image{Filled(20, 2, Px{1, 1, 1})};
  GrayPlanePtr plane;
  Strip() {
    MakeFilledGrayPlane(20, 2, 0, plane);
    for (int k = 0; k < 10; ++k)
      for (int i = 0; i < 2; ++i) {
        // Digit 3, for example, takes columns 6 and 7 with blue 103 and plane value 203, so
        // picture and plane each tell which digit was copied.
        Set(image, 2 * k + i, 1, Px{static_cast<std::uint8_t>(100 + k), 0, 0});
        plane->Row(1)[2 * k + i] = static_cast<std::uint8_t>(200 + k);
      }
  }
  // Describes digit 0 only. The other digits lie to its right, each one rectangle width further
  // on: digit 3 is at {6, 1, 8, 2}.
  static constexpr Rect kDigitZero{0, 1, 2, 2};
};

// The destination row as text: a digit where one was drawn, '.' where not.
std::string Shown(const ImageBuffer& image) {
  std::string text;
  // Looks only at the first pixel of each two-pixel cell, so digits have to be drawn at even x to
  // be read correctly.
  for (int x = 0; x < ImageWidth(image); x += 2) {
    const Px p = Get(image, x, 0);
    text += p.b >= 100 && p.b < 110 ? static_cast<char>('0' + p.b - 100) : '.';
  }
  return text;
}

TEST(PixelOps, DrawNumberPositions) {
  struct Case {
    // The divisor is the place value of the leftmost digit, so 100 makes a field of three digits.
    // Leading zeros stay blank, but the last digit is drawn even for 0. A value too large shows as
    // all nines, a negative one as 0, and a divisor of 0 or less draws nothing.
    std::int64_t divisor, value;
    // The left edge of the whole field, not of the first visible digit: the 7 in a three-digit
    // field at -2 lands at 4 - 2 = 2.
    std::int32_t x;
    const char* want;
  };
  const Case cases[] = {
      {100, 7, 0, "..7."},
      {100, 0, 0, "..0."},
      {100, 305, 0, "305."},
      {100, 40, 0, ".40."},
      {1000, 42, 0, "..42"},
      {1, 9, 0, "9..."},
      {100, 7, 2, "...7"},
      {100, 7, -2, ".7.."},
      // Values the field cannot hold.
      {100, 1234, 0, "999."},
      {100, -5, 0, "..0."},
      {0, 5, 0, "...."},
      {-10, 5, 0, "...."},
  };
  Strip strip;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.divisor << " " << c.value << " at " << c.x);
    ImageBuffer dst(Filled(8, 1, Px{}));
    DrawNumber(dst, nullptr, strip.image, nullptr, Strip::kDigitZero, c.x, 0, c.divisor, c.value);
    EXPECT_EQ(Shown(dst), c.want);
  }
}

TEST(PixelOps, DrawNumberCarriesTheStripPlaneAlong) {
  Strip strip;
  ImageBuffer dst(Filled(6, 1, Px{}));
  GrayPlanePtr plane;
  // 77 is neither 0 nor a value of the strip's plane, so an entry that was not written would show.
  MakeFilledGrayPlane(6, 1, 77, plane);
  DrawNumber(dst, plane.get(), strip.image, strip.plane.get(), Strip::kDigitZero, 0, 0, 100, 38);
  EXPECT_EQ(Shown(dst), ".38");
  const std::uint8_t want[6] = {0, 0, 203, 203, 208, 208};  // blank positions become transparent
  for (int x = 0; x < 6; ++x) EXPECT_EQ(plane->Row(0)[x], want[x]) << x;

  // Without a strip plane the digits are drawn but the cleared plane stays 0.
  FillGrayPlane(*plane, 77);
  DrawNumber(dst, plane.get(), strip.image, nullptr, Strip::kDigitZero, 0, 0, 100, 5);
  // The 3 is left from drawing 38: blank positions do not touch the picture, only the plane.
  EXPECT_EQ(Shown(dst), ".35");
  for (int x = 0; x < 6; ++x) EXPECT_EQ(plane->Row(0)[x], 0) << x;
}

}  // namespace
}  // namespace ostrel::graphics
