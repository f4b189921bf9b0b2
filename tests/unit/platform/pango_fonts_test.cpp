// The Linux text service: which fonts the Windows faces come to, the
// logical-font height rule, and how text is laid out and drawn.
#include "platform/pango/pango_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/cp932.h"
#include "platform/pango/font_faces.h"

namespace ostrel::platform {
namespace {

std::string Cp932(std::string_view utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp932(utf8, out)) << utf8;
  return out;
}

TEST(FontFaces, JapaneseWindowsFacesMapToTheIpaFonts) {
  struct Case {
    const char* face;
    const char* family;
  };
  const Case cases[] = {
      {"ＭＳ ゴシック", "IPAGothic"},    {"MS ゴシック", "IPAGothic"},       {"ms gothic", "IPAGothic"},
      {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ　Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"},
      {"ＭＳ 明朝", "IPAMincho"},        {"MS Mincho", "IPAMincho"},         {"ＭＳ Ｐ明朝", "IPAPMincho"},
      {"MS UI Gothic", "IPAPGothic"},    {"MS Shell Dlg 2", "IPAPGothic"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FontFamiliesFor(c.face), std::vector<std::string>{c.family}) << c.face;
  }
}

TEST(FontFaces, OtherFacesKeepTheirNameWithAJapaneseFontBehind) {
  EXPECT_EQ(FontFamilyList("Arial"), "Arial,IPAPGothic");
  EXPECT_EQ(FontFamilyList("ＭＳ ゴシック体"), "ＭＳ ゴシック体,IPAPGothic");
  // Names that would end a family list are not asked for.
  EXPECT_EQ(FontFamilyList("a,b"), "IPAPGothic");
  EXPECT_EQ(FontFamilyList("x\"y"), "IPAPGothic");
  EXPECT_EQ(FontFamilyList(""), "IPAPGothic");
}

TEST(PangoFonts, JapaneseTextIsDrawnWithIpaGlyphsNotBoxes) {
  PangoFonts fonts;
  const std::string text = Cp932("インストール中：漢字とカナ ABC 123");
  struct Case {
    const char* face;
    const char* family;
  };
  for (const Case& c : {Case{"ＭＳ Ｐゴシック", "IPAPGothic"}, Case{"ＭＳ 明朝", "IPAMincho"},
                        Case{"No Such Face", "IPAPGothic"}}) {
    const auto font = fonts.MakeFont(-16, 400, Cp932(c.face).c_str());
    ASSERT_NE(font, nullptr);
    const PangoFonts::Resolution r = fonts.Resolve(font.get(), text);
    EXPECT_EQ(r.unknownGlyphs, 0) << c.face;
    EXPECT_NE(std::find(r.families.begin(), r.families.end(), c.family), r.families.end()) << c.face;
  }
  const PangoFonts::Resolution byDefault = fonts.Resolve(nullptr, text);
  EXPECT_EQ(byDefault.unknownGlyphs, 0);
  EXPECT_EQ(byDefault.families, std::vector<std::string>{"IPAPGothic"});
}

TEST(PangoFonts, HeightFollowsTheLogicalFontRule) {
  PangoFonts fonts;
  const std::string face = Cp932("ＭＳ ゴシック");
  struct Case {
    std::int32_t height;
    double em;  // 0: only the cell is checked
    int cell;
  };
  // The IPA fonts' cell is a little over one em, so a cell of 16 is an em
  // just under 16, and an em of 16 a cell of 16.
  for (const Case& c : {Case{-16, 16, 16}, Case{-1, 1, 1}, Case{16, 0, 16}, Case{1, 0, 1}, Case{24, 0, 24},
                        Case{0, 16, 16}}) {
    const auto font = fonts.MakeFont(c.height, 400, face.c_str());
    ASSERT_NE(font, nullptr);
    const PangoFonts::Resolution r = fonts.Resolve(font.get(), "A");
    if (c.em != 0) {
      EXPECT_DOUBLE_EQ(r.emPixels, c.em) << c.height;
    }
    EXPECT_EQ(r.cellPixels, c.cell) << c.height;
  }
  EXPECT_LT(fonts.Resolve(fonts.MakeFont(16, 400, face.c_str()).get(), "A").emPixels, 16.0);
  // A height no menu asks for is held to a size glyphs can be made at.
  EXPECT_DOUBLE_EQ(fonts.Resolve(fonts.MakeFont(-32768, 400, face.c_str()).get(), "A").emPixels, 1000.0);
}

// A picture the service draws into, filled with a pattern first so that the
// black fill shows.
struct Canvas {
  Canvas(int w, int h) : width(w), height(h), stride(3 * w + (w & 3)), pixels(stride * h, 0x5A) {}
  PixelTarget Target() { return {pixels.data(), width, height, stride}; }
  int At(int x, int y) const { return pixels[static_cast<std::size_t>((height - 1 - y) * stride + 3 * x)]; }
  bool InkInRows(int top, int bottom) const {
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y) != 0) return true;
    return false;
  }
  bool InkInColumns(int left, int right) const {
    for (int y = 0; y < height; ++y)
      for (int x = std::max(left, 0); x < std::min(right, width); ++x)
        if (At(x, y) != 0) return true;
    return false;
  }
  long Ink() const {
    long sum = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) sum += At(x, y);
    return sum;
  }
  bool Gray() const {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = &pixels[static_cast<std::size_t>((height - 1 - y) * stride + 3 * x)];
        if (p[0] != p[1] || p[1] != p[2]) return false;
      }
    }
    return true;
  }
  int width, height, stride;
  std::vector<std::uint8_t> pixels;
};

class DrawWrapped : public ::testing::Test {
 protected:
  void SetUp() override { font_ = fonts_.MakeFont(-16, 400, Cp932("ＭＳ ゴシック").c_str()); }
  Canvas Draw(std::string_view utf8, RegionRect box, int w = 200, int h = 80) {
    Canvas canvas(w, h);
    fonts_.DrawWrapped(canvas.Target(), font_.get(), box, Cp932(utf8));
    return canvas;
  }
  PangoFonts fonts_;
  std::unique_ptr<Font> font_;
};

TEST_F(DrawWrapped, WhiteGrayGlyphsOnBlackFromTheBoxCorner) {
  const Canvas empty = Draw("", {0, 0, 200, 80});
  EXPECT_EQ(empty.Ink(), 0);
  const Canvas c = Draw("漢字", {20, 10, 200, 80});
  EXPECT_TRUE(c.Gray());
  EXPECT_FALSE(c.InkInColumns(0, 20));
  EXPECT_FALSE(c.InkInRows(0, 10));
  EXPECT_TRUE(c.InkInColumns(20, 52));
  EXPECT_FALSE(c.InkInColumns(53, 200));  // two characters of one em each
  EXPECT_FALSE(c.InkInRows(26, 80));      // one line of 16
  int peak = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) peak = std::max(peak, c.At(x, y));
  EXPECT_EQ(peak, 255);
}

TEST_F(DrawWrapped, LinesBreakAtLineBreaksAndToFitTheBox) {
  struct Case {
    const char* text;
    int right;        // of the box, which starts at 0
    const char* ink;  // lines of 16 pixels: x with glyphs, . without
  };
  const Case cases[] = {
      {"ab", 200, "x..."},          {"ab\ncd", 200, "xx.."},
      {"ab\r\ncd", 200, "xx.."},  // one break, not two
      {"ab\n\ncd", 200, "x.x."},    {"aaaa bbbb", 200, "x..."},
      {"aaaa bbbb", 50, "xx.."},     // at the blank
      {"あいうえお", 50, "xx.."},    // between Japanese characters: three of 16 fit in 50
      {"あいうえお", 48, "xx.."},    // exactly three
      {"あいうえお", 47, "xxx."},    // two
      {"aaaaaaaaaaaa", 20, "x..."},  // a word wider than the box stays whole
  };
  for (const Case& c : cases) {
    const Canvas canvas = Draw(c.text, {0, 0, c.right, 80});
    for (int line = 0; line < 4; ++line) {
      EXPECT_EQ(canvas.InkInRows(16 * line, 16 * line + 16), c.ink[line] == 'x')
          << c.text << " in " << c.right << ", line " << line;
    }
  }
  // Past the box's right and bottom the text still lands.
  const Canvas over = Draw("aaaaaaaaaaaa bb", {0, 0, 20, 10});
  EXPECT_TRUE(over.InkInColumns(21, 200));
  EXPECT_TRUE(over.InkInRows(16, 32));
}

TEST_F(DrawWrapped, AmpersandUnderlinesTheNextCharacter) {
  const Canvas plain = Draw("A", {0, 0, 200, 80});
  const Canvas marked = Draw("&A", {0, 0, 200, 80});
  EXPECT_GT(marked.Ink(), plain.Ink());
  EXPECT_FALSE(plain.InkInRows(15, 80));  // nothing of "A" below its baseline
  EXPECT_TRUE(marked.InkInRows(14, 17));
  // "&&" is one ampersand, not an underline.
  const Canvas ampersand = Draw("&&", {0, 0, 200, 80});
  EXPECT_GT(ampersand.Ink(), 0);
  EXPECT_NE(Draw("a&&b", {0, 0, 200, 80}).pixels, Draw("ab", {0, 0, 200, 80}).pixels);
}

TEST_F(DrawWrapped, BoldFromWeight600) {
  const std::string face = Cp932("ＭＳ ゴシック");
  auto inkAt = [&](std::int32_t weight) {
    const auto font = fonts_.MakeFont(-16, weight, face.c_str());
    Canvas canvas(100, 30);
    fonts_.DrawWrapped(canvas.Target(), font.get(), {0, 0, 100, 30}, Cp932("漢字"));
    return canvas.Ink();
  };
  EXPECT_EQ(inkAt(599), inkAt(400));
  EXPECT_EQ(inkAt(0), inkAt(400));
  EXPECT_GT(inkAt(600), inkAt(599));
  EXPECT_EQ(inkAt(600), inkAt(900));
}

TEST_F(DrawWrapped, EmptyTargetsAreLeftAlone) {
  Canvas none(0, 10);
  fonts_.DrawWrapped(none.Target(), font_.get(), {0, 0, 10, 10}, "abc");
  fonts_.DrawWrapped({nullptr, 10, 10, 32}, font_.get(), {0, 0, 10, 10}, "abc");
  // A box of no width puts each word on a line of its own.
  const Canvas narrow = Draw("ab cd", {0, 0, 0, 80});
  EXPECT_TRUE(narrow.InkInRows(16, 32));
}

}  // namespace
}  // namespace ostrel::platform
