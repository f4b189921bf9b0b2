// Text planes drawn by the system's text service (Pango on Linux, GDI on
// Windows): what lands where, the left margin, wrapping past the rectangle
// and softening.
#include "graphics/text_plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/cp932.h"
#include "graphics/pixel_ops.h"
#include "platform/shared/system_services.h"

namespace ostrel::graphics {
namespace {

// Summary of one plane, compared between renders: a larger covered means ink has spread to more
// pixels, a smaller peak means the strongest value has been blurred down.
struct PlaneStats {
  int covered = 0;  // values above 0
  int peak = 0;
};

PlaneStats Stats(const GrayPlane& plane) {
  PlaneStats s;
  for (std::size_t i = 0; i < plane.Count(); ++i) {
    const int v = plane.Values()[i];
    if (v > 0) ++s.covered;
    s.peak = std::max(s.peak, v);
  }
  return s;
}

// Columns run from left up to but not including right, over the full height. Nothing is clipped
// here, so callers must keep the range within the plane's width.
bool AnyInColumns(const GrayPlane& plane, int left, int right) {
  for (int y = 0; y < plane.height; ++y)
    for (int x = left; x < right; ++x)
      if (plane.Row(y)[x] != 0) return true;
  return false;
}

bool AnyInRows(const GrayPlane& plane, int top, int bottom) {
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < plane.width; ++x)
      if (plane.Row(y)[x] != 0) return true;
  return false;
}

class TextPlane : public ::testing::Test {
 protected:
  // The font service takes the face name in CP932, so the UTF-8 literal is converted first. The
  // row ranges below count 12 rows to a line and depend on this font size.
  void SetUp() override {
    std::string face;
    ASSERT_TRUE(Utf8ToCp932("ＭＳ ゴシック", face));
    font_ = fonts_->MakeFont(-12, 400, face.c_str());
  }
  void TearDown() override { FreeImage(target_); }

  // Draws into a new picture and frees the last one, so no ink carries over between calls. The
  // plane goes to the caller and stays usable after its picture is freed.
  GrayPlanePtr Render(int w, int h, const Rect& rect, std::string_view utf8, int soften = 0) {
    FreeImage(target_);
    target_ = CreateImage(w, h);
    std::string text;
    EXPECT_TRUE(Utf8ToCp932(utf8, text));
    GrayPlanePtr plane;
    RenderTextPlane(*fonts_, target_, plane, font_.get(), rect, text, soften);
    return plane;
  }

  // Declared before font_, so that on destruction the font goes first and the service that made it
  // after it.
  const std::unique_ptr<platform::Fonts> fonts_ = platform::MakeSystemFonts();
  std::unique_ptr<platform::Font> font_;
  ImageBuffer target_;
};

TEST_F(TextPlane, EmptyTextGivesAnAllZeroPlaneOfThePictureSize) {
  const GrayPlanePtr plane = Render(33, 7, {0, 0, 33, 7}, "");
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->width, 33);
  EXPECT_EQ(plane->height, 7);
  EXPECT_EQ(Stats(*plane).covered, 0);
}

TEST_F(TextPlane, EveryLineStartsThreePixelsIn) {
  // "|" has ink in its first columns; every line of the three starts with it.
  const GrayPlanePtr plane = Render(60, 40, {0, 0, 60, 40}, "|||\n||\n|");
  ASSERT_NE(plane, nullptr);
  EXPECT_FALSE(AnyInColumns(*plane, 0, 3));
  for (int line = 0; line < 3; ++line) {
    bool near = false;
    for (int y = 12 * line; y < 12 * line + 12; ++y)
      for (int x = 3; x < 7; ++x) near = near || plane->Row(y)[x] != 0;
    EXPECT_TRUE(near) << "line " << line;
  }
  // The margin is taken from the rectangle, not from the picture.
  const GrayPlanePtr moved = Render(60, 40, {10, 0, 60, 40}, "|");
  // Left edge 10 plus the margin of 3 gives 13: columns 0 to 12 stay blank and the bar's ink falls
  // within 13 to 16.
  EXPECT_FALSE(AnyInColumns(*moved, 0, 13));
  EXPECT_TRUE(AnyInColumns(*moved, 13, 17));
}

TEST_F(TextPlane, LongTextWrapsAndLinesBelowTheRectangleStillLand) {
  const GrayPlanePtr wide = Render(200, 60, {0, 0, 200, 12}, "one two three four");
  // Of the 40 columns 37 are left after the margin, too few for two words on a line. The fourth
  // word therefore starts at row 3 * 12 = 36.
  const GrayPlanePtr narrow = Render(200, 60, {0, 0, 40, 12}, "one two three four");
  EXPECT_FALSE(AnyInRows(*wide, 12, 60));
  EXPECT_TRUE(AnyInRows(*narrow, 12, 24));
  EXPECT_TRUE(AnyInRows(*narrow, 36, 48));  // the fourth word's line, far below the rectangle
  // A Japanese line breaks between characters.
  const GrayPlanePtr japanese = Render(200, 60, {0, 0, 40, 12}, "インストール");
  EXPECT_TRUE(AnyInRows(*japanese, 12, 24));
}

TEST_F(TextPlane, SofteningWidensAndBlursAndZeroLeavesTheGlyphsAlone) {
  const Rect rect{0, 0, 80, 20};
  const GrayPlanePtr sharp = Render(80, 20, rect, "Ostrel 漢字");
  const PlaneStats none = Stats(*sharp);
  ASSERT_GT(none.covered, 0);
  EXPECT_GT(none.peak, 200);

  // Softening 0 is the service's drawing as it is.
  ImageBuffer drawn = CreateImage(80, 20);
  std::string text;
  ASSERT_TRUE(Utf8ToCp932("Ostrel 漢字", text));
  // Draws without RenderTextPlane for comparison: the margin is added by hand, left 0 + 3 = 3, and
  // the picture is turned into a plane directly.
  const platform::PixelTarget pixels{drawn.bits(), 80, 20, static_cast<int>(ImageStride(drawn))};
  fonts_->DrawWrapped(pixels, font_.get(), {3, 0, 80, 20}, text);
  GrayPlanePtr direct;
  MakeGrayPlane(drawn, direct);
  FreeImage(drawn);
  EXPECT_EQ(0, std::memcmp(direct->Values(), sharp->Values(), sharp->Count()));

  for (int count : {5, 9}) {
    const PlaneStats soft = Stats(*Render(80, 20, rect, "Ostrel 漢字", count));
    EXPECT_GT(soft.covered, none.covered) << count;
    EXPECT_LT(soft.peak, none.peak) << count;
  }
  EXPECT_GT(Stats(*Render(80, 20, rect, "Ostrel 漢字", 9)).covered,
            Stats(*Render(80, 20, rect, "Ostrel 漢字", 5)).covered);
}

TEST_F(TextPlane, NoPictureNoPlane) {
  GrayPlanePtr plane;
  // Starts from a plane that exists, so the null check at the end shows that a missing picture
  // clears the caller's pointer instead of leaving the old plane in it.
  MakeFilledGrayPlane(2, 2, 1, plane);  // replaced
  RenderTextPlane(*fonts_, ImageBuffer{}, plane, font_.get(), {0, 0, 10, 10}, "a", 0);
  EXPECT_EQ(plane, nullptr);
}

}  // namespace
}  // namespace ostrel::graphics
