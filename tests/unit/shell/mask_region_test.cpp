/*
 * Checks how MaskToRegion turns a mask image into the rectangles of a window region. Masks are
 * drawn as rows of characters, built into an image by MaskFromRows, and the resulting rectangles
 * are compared in order. Each rectangle covers one run of bright pixels in one row, with right and
 * bottom exclusive.
 */
#include "shell/mask_region.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::shell {
namespace {

using graphics::ImageBuffer;
using platform::RegionRect;

// A mask from rows of characters, top row first: '#' white, '.' black.
graphics::ImageBuffer MaskFromRows(const std::vector<std::string>& rows) {
  const auto height = static_cast<std::int32_t>(rows.size());
  const auto width = static_cast<std::int32_t>(rows.front().size());
  graphics::ImageBuffer image = graphics::CreateImage(width, height);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* p = graphics::PixelAt(image, x, y);
      const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      const std::uint8_t v = c == '#' ? 255 : 0;
      p[0] = p[1] = p[2] = v;
    }
  }
  return image;
}

// The tests wrap this in EXPECT_TRUE because EXPECT_EQ would look for the operator in the
// namespace of RegionRect, not in this one.
bool operator==(const RegionRect& a, const RegionRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(MaskToRegionTest, BrightRunsOfEachRowFromTheTop) {
  ImageBuffer mask(MaskFromRows({
      "##..#",
      ".....",
      ".###.",
  }));
  const platform::WindowRegion region = MaskToRegion(mask);
  // Row 0 has runs at x 0 to 1 and at x 4, giving right edges 2 and 5; the second run is ended by
  // the edge of the mask, not by a dark pixel. Row 1 adds nothing.
  const std::vector<RegionRect> expected = {{0, 0, 2, 1}, {4, 0, 5, 1}, {1, 2, 4, 3}};
  ASSERT_EQ(region.rects.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(region.rects[i] == expected[i]) << i;
}

TEST(MaskToRegionTest, AllWhiteIsTheMasksRectangleAndAllBlackIsNothing) {
  ImageBuffer white(MaskFromRows({"###", "###"}));
  const platform::WindowRegion full = MaskToRegion(white);
  // Equal runs in neighbouring rows are not merged: two rows give two rectangles.
  ASSERT_EQ(full.rects.size(), 2u);
  EXPECT_TRUE(full.rects[0] == (RegionRect{0, 0, 3, 1}));
  EXPECT_TRUE(full.rects[1] == (RegionRect{0, 1, 3, 2}));

  ImageBuffer black(MaskFromRows({"...", "..."}));
  EXPECT_TRUE(MaskToRegion(black).rects.empty());
}

TEST(MaskToRegionTest, Brightness128IsCutAnd129IsKept) {
  ImageBuffer mask(MaskFromRows({"..."}));
  // (b + g + r) / 3 with integer division: 128, 129, and 128 from 386 / 3.
  const std::uint8_t pixels[3][3] = {{128, 128, 128}, {129, 129, 129}, {130, 128, 128}};
  for (int x = 0; x < 3; ++x) {
    std::uint8_t* p = graphics::PixelAt(mask, x, 0);
    for (int c = 0; c < 3; ++c) p[c] = pixels[x][c];
  }
  const platform::WindowRegion region = MaskToRegion(mask);
  ASSERT_EQ(region.rects.size(), 1u);
  // Just x = 1 survives. The third pixel has one channel at 130, but the average decides, not the
  // brightest channel.
  EXPECT_TRUE(region.rects[0] == (RegionRect{1, 0, 2, 1}));
}

TEST(MaskToRegionTest, TheRegionNeverReachesBeyondTheMask) {
  // A 3 x 2 mask for a larger window: nothing outside the mask belongs to it.
  ImageBuffer mask(MaskFromRows({"###", "#.#"}));
  for (const RegionRect& r : MaskToRegion(mask).rects) {
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, 3);
    EXPECT_LE(r.bottom, 2);
  }
  // An image without pixels gives an empty region.
  EXPECT_TRUE(MaskToRegion(graphics::ImageBuffer{}).rects.empty());
}

}  // namespace
}  // namespace ostrel::shell
