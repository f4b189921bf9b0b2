// The number, text and overlay opcodes: what each draws into its layer,
// when its cache says there is nothing to draw, and what it notes to the
// window.
#include "ops_layer_harness.h"

#include <atomic>
#include <string>
#include <thread>

#include "graphics/pixel_ops.h"

namespace ostrel::test {
namespace {

using graphics::Layer;
using graphics::LayerState;

// Digit i of the strip is red 10 + 20 * i, in a cell of 10 x 8 at x = 10 i.
constexpr int kCell = 10;
// The value is shifted into the red byte. Digit 0 is 10 and not 0, so it can be told from a black
// blank; digit 9 is 190.
Colour DigitColour(int i) { return static_cast<Colour>(10 + 20 * i) << 16; }

struct TextHarness : LayerHarness {
  TextHarness() : LayerHarness(40, 12) {
    Picture("digits.bmp", 100, 8, [](int x, int) { return DigitColour(x / kCell); });
    Picture("digits_mask.bmp", 100, 8, kGray);
  }
  // Runs the script from where it stands to the next Halt, past the one
  // it stands on.
  void Next() {
    if (AtHalt()) engine.mainPC.Set(engine.mainPC.Get() + 2);
    StepToHalt();
  }
  std::vector<std::string> Notes() { return notes.Notes(); }
  const LayerState& Front(int t) { return layers.At(t).front; }

  // The digits layer t shows, '_' for a blank position.
  std::string Digits(int t) {
    const LayerState& half = Front(t);
    if (!half.HasPicture()) return "(none)";
    std::string out;
    // Looks at one pixel in the middle of each cell, at x 5, 15, 25 and so on. Red 150 gives (150
    // - 10) / 20, which is 7.
    for (int x = kCell / 2; x < graphics::ImageWidth(half.picture); x += kCell) {
      const int red = graphics::PixelAt(half.picture, x, 4)[2];
      // With a mask, a blank is where the mask is 0. Without one, only black can tell it, which
      // works because no digit has red 0.
      const bool blank = half.pictureMask != nullptr ? half.pictureMask->Row(4)[x] == 0 : red == 0;
      out.push_back(blank ? '_' : static_cast<char>('0' + (red - 10) / 20));
    }
    return out;
  }
};

// Face names reach the fonts in CP932, while the expected strings in this source are UTF-8.
std::string Utf8Of(std::string_view cp932) { return Cp932ToUtf8Lossy(cp932); }

TEST(NumberOps, DigitsAreRightAlignedInAtLeastMinDigitsPositions) {
  struct Case {
    const char* value;  // as the script writes it
    int minDigits;
    const char* shown;
  };
  // The minimum only adds blanks on the left and never cuts: 100 with a minimum of 2 keeps three
  // digits, and 5 with 25 gets 24 blanks.
  const Case cases[] = {
      {"7", 3, "__7"},
      {"0", 0, "0"},
      {"0", 1, "0"},
      {"0", 2, "_0"},
      {"9", 0, "9"},
      {"10", 0, "10"},
      {"100", 2, "100"},
      {"1000000000", 0, "1000000000"},
      {"4294967295", 0, "4294967295"},  // ten digits, all drawn
      {"-1", 0, "4294967295"},          // the value counts as unsigned
      {"5", 25, "________________________5"},
  };
  for (const Case& c : cases) {
    TextHarness h;
    // The strip sits in slot 4 and the number goes to layer 1, so mixing up the two operands would
    // show.
    h.Load(std::string("LoadOverlay 4, \"digits.bmp\", \"digits_mask.bmp\"\n") +
           "ShowNumber 1, 4, 0, 0, 10, 8, " + std::to_string(c.minDigits) + ", " + c.value + "\nHalt\n");
    h.StepToHalt();
    EXPECT_EQ(h.Digits(1), c.shown) << c.value << " in " << c.minDigits;
    const LayerState& front = h.Front(1);
    ASSERT_TRUE(front.HasPicture());
    // One cell of 10 for each position, blanks included: "__7" is 30 wide.
    EXPECT_EQ(graphics::ImageWidth(front.picture), kCell * static_cast<int>(std::string(c.shown).size()));
    EXPECT_EQ(graphics::ImageHeight(front.picture), 8);
    EXPECT_EQ(front.sourceRect, (graphics::Rect{0, 0, graphics::ImageWidth(front.picture), 8}));
    // The last column belongs to the final digit, which is drawn in each case, so it must carry
    // the strip's own mask value and not the 0 of a blank.
    EXPECT_EQ(front.pictureMask->Row(4)[graphics::ImageWidth(front.picture) - 1], 0x80) << "the strip's mask";
    const std::string value = c.value[0] == '-' ? "4294967295" : c.value;
    EXPECT_EQ(h.Notes(), std::vector<std::string>{"number 1 " + value});
  }
}

TEST(NumberOps, OnlyAChangedOperandRebuildsTheLayer) {
  TextHarness h;
  h.Load(R"(
    .var n
    LoadOverlay 0, "digits.bmp", "digits_mask.bmp"
  again:
    ShowNumber 2, 0, 0, 0, 10, 8, 3, $n
    Halt
    Jump again
  )");
  h.engine.SetVariable(1, 7);
  h.StepToHalt();
  // The address of the header identifies the picture. It stays the same as long as the layer keeps
  // the picture it has.
  const graphics::BitmapInfoHeader* first = h.Front(2).picture.header();
  h.Next();
  EXPECT_EQ(h.Front(2).picture.header(), first) << "unchanged: not rebuilt";
  h.engine.SetVariable(1, 8);
  h.Next();
  EXPECT_NE(h.Front(2).picture.header(), first);
  EXPECT_EQ(h.Digits(2), "__8");
  // Three passes but two notes: the pass with an unchanged operand does not tell the window
  // anything.
  EXPECT_EQ(h.Notes(), (std::vector<std::string>{"number 2 7", "number 2 8"}));
}

TEST(NumberOps, WithoutAStripMaskTheBlanksAreBlackAndTheLayerOpaque) {
  TextHarness h;
  h.Load(R"(
    LoadOverlay 0, "digits.bmp", "missing_mask.bmp"
    ShowNumber 1, 0, 0, 0, 10, 8, 3, 42
    Halt
  )");
  h.StepToHalt();
  EXPECT_TRUE(h.ui.Texts().empty()) << "a mask that cannot be read is no failure";
  // With no mask in the strip the layer gets none either, so Digits falls back to the colour to
  // find the blank.
  EXPECT_EQ(h.Front(1).pictureMask, nullptr);
  EXPECT_EQ(h.Digits(1), "_42");
}

TEST(NumberOps, NothingIsDrawnWithoutAStripAndNothingRemembered) {
  TextHarness h;
  h.Load(R"(
    ShowNumber 1, 3, 0, 0, 10, 8, 0, 5
    Halt
    LoadOverlay 3, "digits.bmp", ""
    ShowNumber 1, 3, 0, 0, 10, 8, 0, 5
    Halt
    FreeOverlay 3
    ShowNumber 1, 3, 0, 0, 10, 8, 0, 6
    Halt
  )");
  // The first two ShowNumber lines are identical. If the one without a strip were remembered, the
  // one after LoadOverlay would be skipped and the layer would stay empty.
  h.StepToHalt();
  EXPECT_FALSE(h.Front(1).HasPicture());
  h.Next();
  EXPECT_EQ(h.Digits(1), "5");
  // The value changes to 6 so that the cache cannot be why nothing is drawn. The old 5 stays in
  // the layer.
  h.Next();
  EXPECT_EQ(h.Digits(1), "5") << "the freed strip draws nothing";
  EXPECT_EQ(h.Notes(), std::vector<std::string>{"number 1 5"});
}

TEST(NumberOps, LoadingTheSameStringsAgainReadsNothing) {
  TextHarness h;
  h.Load(R"(
    .var n
  again:
    LoadOverlay 0, "digits.bmp", ""
    ShowNumber 1, 0, 0, 0, 10, 8, 0, $n
    Halt
    Jump again
  )");
  h.StepToHalt();
  h.engine.dirty[0].store(0);
  // A different strip under the same name would show if it were read again.
  h.Picture("digits.bmp", 100, 8, kBlack);
  // A new value forces a redraw, and the redraw shows which strip is in the slot: the black one
  // would read as a blank, not as 3.
  h.engine.SetVariable(1, 3);
  h.Next();
  EXPECT_EQ(h.Digits(1), "3");
}

TEST(NumberOps, AnOverlayThatCannotBeLoadedEndsTheProgram) {
  TextHarness h;
  h.Load(R"(
    LoadOverlay 0, "missing.bmp", ""
    Halt
  )");
  // The script never gets to its Halt. StepToHalt returns because the failing step gives 0.
  h.StepToHalt();
  EXPECT_EQ(h.ui.Texts(), std::vector<std::string>{"画像ファイルが存在しません。"});
  EXPECT_EQ(h.app.AppRunning.load(), 0);
}

TEST(TextOps, Index255DoesNothing) {
  TextHarness h;
  h.Load(R"(
    LoadOverlay 255, "missing.bmp", ""
    FreeOverlay 255
    CreateFont 255, 12, 0, 400, "x"
    DeleteFont 255
    ShowNumber 255, 0, 0, 0, 10, 8, 0, 5
    ShowNumber 1, 255, 0, 0, 10, 8, 0, 5
    ShowText 255, 0, 10, 10, 0, 1, 2, 3, "a"
    ShowText 1, 255, 10, 10, 0, 1, 2, 3, "a"
    ShowTimeLeft 1, 255, 10, 10, 0, 1, 2, 3, 1
    Halt
  )");
  // 255 is tried both as the target and as the slot read from. The LoadOverlay line names a
  // missing file, so an empty message list also proves that the index is checked before the file
  // is opened.
  h.StepToHalt();
  EXPECT_TRUE(h.ui.Texts().empty());
  EXPECT_EQ(h.fonts.Made(), 0);
  EXPECT_TRUE(h.fonts.DrawnTexts().empty());
  EXPECT_TRUE(h.Notes().empty());
  EXPECT_EQ(h.engine.dirty[0].load(), 0);
}

TEST(TextOps, TheTextShowsInItsColourThroughItsGlyphs) {
  TextHarness h;
  h.Load(R"(
    ShowText 2, 0, 20, 6, 0, 255, 128, 1, "abc"
    Halt
  )");
  h.StepToHalt();
  const LayerState& front = h.Front(2);
  ASSERT_TRUE(front.HasPicture());
  ASSERT_NE(front.pictureMask, nullptr);
  EXPECT_EQ(graphics::ImageWidth(front.picture), 20);
  EXPECT_EQ(graphics::ImageHeight(front.picture), 6);
  // The whole picture is filled with the text colour, and the letters exist only in the mask: 255
  // on a glyph and 0 elsewhere.
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 20; ++x) {
      const std::uint8_t* p = graphics::PixelAt(front.picture, x, y);
      ASSERT_EQ(p[0], 1);  // blue
      ASSERT_EQ(p[1], 128);
      ASSERT_EQ(p[2], 255);
      // The fake draws two pixels a byte, four rows, at the box's corner.
      const bool glyph = x >= 3 && x < 9 && y < 4;
      ASSERT_EQ(front.pictureMask->Row(y)[x], glyph ? 255 : 0) << x << "," << y;
    }
  }
  const auto drawn = h.fonts.DrawnTexts();
  ASSERT_EQ(drawn.size(), 1u);
  // The box starts 3 pixels in from the left and otherwise reaches the edges of the 20 x 6
  // picture.
  EXPECT_EQ(drawn[0].box.left, 3);
  EXPECT_EQ(drawn[0].box.top, 0);
  EXPECT_EQ(drawn[0].box.right, 20);
  EXPECT_EQ(drawn[0].box.bottom, 6);
  EXPECT_EQ(drawn[0].font, nullptr) << "a slot without a font: the default one";
  EXPECT_EQ(h.Notes(), std::vector<std::string>{"text 2 \"abc\""});
  EXPECT_EQ(h.engine.dirty[0].load(), 1);
  EXPECT_EQ(front.changed, graphics::LayerChange::Changed);
}

TEST(TextOps, ASizeNoPictureCanHaveLeavesTheLayerAsItWas) {
  TextHarness h;
  h.Load(R"(
    ShowText 1, 0, 20, 6, 0, 1, 1, 1, "abc"
    ShowText 1, 0, -1, 6, 0, 1, 1, 1, "def"
    ShowText 1, 0, 32767, 32767, 0, 1, 1, 1, "ghi"
    LoadOverlay 0, "digits.bmp", ""
    ShowNumber 1, 0, 10, 0, 0, 8, 0, 5
    ShowNumber 1, 0, 0, 0, 32767, 32767, 10, 5
    Halt
  )");
  // After the first text each size is refused: a negative width, 32767 squared, a cell of width 0,
  // and ten cells of 32767. The strip is loaded before the numbers, so a missing strip cannot be
  // the reason.
  h.StepToHalt();
  EXPECT_EQ(graphics::ImageWidth(h.Front(1).picture), 20);
  EXPECT_EQ(h.Notes(), std::vector<std::string>{"text 1 \"abc\""});
}

TEST(TextOps, OneTextCacheForEveryLayer) {
  TextHarness h;
  h.Load(R"(
    ShowText 1, 0, 20, 6, 0, 1, 1, 1, "abc"
    ShowText 2, 0, 20, 6, 0, 1, 1, 1, "abc"
    Halt
    ShowText 2, 0, 20, 6, 0, 1, 1, 1, "abd"
    ShowText 2, 0, 20, 6, 0, 1, 1, 1, "abd"
    Halt
  )");
  h.StepToHalt();
  EXPECT_TRUE(h.Front(1).HasPicture());
  // The cache holds the text but not the layer it went to, so a script that wants one text in two
  // layers gets it only in the first.
  EXPECT_FALSE(h.Front(2).HasPicture()) << "the same text as the last ShowText";
  h.Next();
  EXPECT_TRUE(h.Front(2).HasPicture());
  // The repeated "abd" adds no note, so four ShowText lines give two.
  EXPECT_EQ(h.Notes(), (std::vector<std::string>{"text 1 \"abc\"", "text 2 \"abd\""}));
}

TEST(TextOps, LongTextsAreCutAt263BytesBetweenCharacters) {
  struct Case {
    std::string text;   // UTF-8
    std::size_t drawn;  // CP932 bytes
  };
  // The limit counts CP932 bytes, where the last character takes two. After 262 letters it would
  // end at 264 and is dropped whole; after 261 it ends at exactly 263 and stays.
  const Case cases[] = {
      {std::string(263, 'a'), 263},
      {std::string(264, 'a'), 263},
      {std::string(262, 'a') + "あ", 262},  // the double-byte character would not fit whole
      {std::string(261, 'a') + "あ", 263},
  };
  for (const Case& c : cases) {
    TextHarness h;
    h.Load("ShowText 1, 0, 20, 6, 0, 1, 1, 1, \"" + c.text + "\"\nHalt\n");
    h.StepToHalt();
    const auto drawn = h.fonts.DrawnTexts();
    ASSERT_EQ(drawn.size(), 1u) << c.text.size();
    EXPECT_EQ(drawn[0].text.size(), c.drawn) << c.text.size();
  }
}

TEST(TextOps, FontsAreMadeFromTheSlotWithTheFaceCutAt31Bytes) {
  TextHarness h;
  // 30 letters and one double-byte character pass the limit of 31 by one byte. Cutting at 31 would
  // leave half a character, so the face ends at 30.
  const std::string longFace = std::string(30, 'F') + "あ";  // 32 bytes in CP932
  h.Load(R"(
    CreateFont 1, -12, 7, 700, ")" +
         longFace + R"("
    ShowText 1, 1, 20, 6, 0, 1, 1, 1, "a"
    Halt
    CreateFont 1, 20, 0, 400, "ＭＳ ゴシック"
    ShowText 1, 1, 20, 6, 0, 1, 1, 1, "b"
    Halt
    DeleteFont 1
    ShowText 1, 1, 20, 6, 0, 1, 1, 1, "c"
    Halt
  )");
  // Each section shows a different letter. With the same text the cache would skip the drawing,
  // and the new font would never be seen.
  h.StepToHalt();
  auto drawn = h.fonts.DrawnTexts();
  ASSERT_EQ(drawn.size(), 1u);
  const auto* font = dynamic_cast<const FakeFonts::FakeFont*>(drawn[0].font);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->height, -12);
  EXPECT_EQ(font->weight, 700);
  EXPECT_EQ(font->face, std::string(30, 'F')) << "cut before the character that does not fit";
  {
    // The lock is the one that guards the layers. The operands land in the slot in the order
    // height, width, weight.
    std::lock_guard<std::recursive_mutex> lock(h.layers.LayerLock);
    const script::FontSlot& slot = h.engine.textTables.fonts[1];
    EXPECT_EQ(slot.height, -12);
    EXPECT_EQ(slot.width, 7);
    EXPECT_EQ(slot.weight, 700);
  }

  h.Next();
  drawn = h.fonts.DrawnTexts();
  ASSERT_EQ(drawn.size(), 2u);
  font = dynamic_cast<const FakeFonts::FakeFont*>(drawn[1].font);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->height, 20);
  EXPECT_EQ(Utf8Of(font->face), "ＭＳ ゴシック");
  // One font for each CreateFont: the ShowText lines use the font in the slot and make none.
  EXPECT_EQ(h.fonts.Made(), 2);

  h.Next();
  drawn = h.fonts.DrawnTexts();
  ASSERT_EQ(drawn.size(), 3u);
  // A deleted slot is like one never filled, so the text is still drawn, in the default font.
  EXPECT_EQ(drawn[2].font, nullptr);
}

TEST(TextOps, TimeLeftAsHoursMinutesAndSeconds) {
  struct Case {
    std::uint32_t secondsLeft;
    int zero;
    const char* shown;
  };
  const Case cases[] = {
      {999, 1, "  0：00：00"},  // zero 1: no time left, whatever the estimate
      {0, 0, "  0：00：00"},
      {3725, 0, "  1：02：05"},
      {255 * 3600 + 59 * 60 + 59, 0, "255：59：59"},
      {256 * 3600 + 61, 0, "  0：01：01"},  // hours taken as a byte
  };
  for (const Case& c : cases) {
    TextHarness h;
    h.app.Progress.secondsLeft.store(c.secondsLeft);
    h.app.Progress.elapsedSeconds.store(1);
    h.Load("ShowTimeLeft 3, 0, 60, 12, 0, 9, 9, 9, " + std::to_string(c.zero) + "\nHalt\n");
    h.StepToHalt();
    const std::string note = std::string("text 3 \"") + c.shown + "\"";
    EXPECT_EQ(h.Notes(), std::vector<std::string>{note}) << c.secondsLeft;
  }
}

TEST(TextOps, TimeLeftAndTitleAreDrawnAgainWhileTheRunHasJustBegun) {
  TextHarness h;
  h.app.TitleTable[1].title = Text::Cut("First");
  h.app.TitleTable[2].title = Text::Cut("Second");
  h.job.titleIndex.store(1);
  h.app.Progress.secondsLeft.store(30);
  h.Load(R"(
  again:
    ShowTimeLeft 1, 0, 60, 12, 0, 9, 9, 9, 0
    ShowTitleName 2, 0, 60, 12, 0, 9, 9, 9
    Halt
    Jump again
  )");
  h.StepToHalt();
  h.Next();  // elapsedSeconds 0: both forget what they drew
  EXPECT_EQ(h.Notes().size(), 4u);
  h.app.Progress.elapsedSeconds.store(1);
  h.Next();
  EXPECT_EQ(h.Notes().size(), 4u) << "nothing changed";
  h.app.Progress.secondsLeft.store(29);
  h.job.titleIndex.store(2);
  h.Next();
  h.job.titleIndex.store(200);  // outside the table: no title
  h.Next();
  const std::vector<std::string> expected{"text 1 \"  0：00：30\"",
                                          "text 2 \"First\"",
                                          "text 1 \"  0：00：30\"",
                                          "text 2 \"First\"",
                                          "text 1 \"  0：00：29\"",
                                          "text 2 \"Second\"",
                                          "text 2 \"\""};
  EXPECT_EQ(h.Notes(), expected);
}

TEST(TextOps, CopyFileShowsEachNewNameOnce) {
  TextHarness h;
  h.Load(R"(
  again:
    ShowCopyFile 1, 0, 60, 12, 0, 9, 9, 9
    Halt
    Jump again
  )");
  h.StepToHalt();
  EXPECT_TRUE(h.Notes().empty()) << "no name yet";
  h.app.Progress.currentFile.Set("data\\a.pak");
  h.Next();
  h.Next();
  h.app.Progress.currentFile.Set("data\\a.pak");  // written again, the same name
  h.Next();
  h.app.Progress.currentFile.Set("data\\b.pak");
  h.Next();
  EXPECT_EQ(h.Notes(), (std::vector<std::string>{"text 1 \"data\\a.pak\"", "text 1 \"data\\b.pak\""}));
  // ShowText's cache is another one.
  EXPECT_FALSE(h.engine.textTables.shownText.Holds("data\\b.pak"));
}

// The polling loop of an install screen: while another thread holds
// LayerLock, the unchanged opcodes still run through.
TEST(TextOps, UnchangedOpcodesTakeNoLock) {
  TextHarness h;
  h.app.Progress.elapsedSeconds.store(1);
  h.app.Progress.secondsLeft.store(61);
  h.app.TitleTable[0].title = Text::Cut("Title");
  h.app.Progress.currentFile.Set("a.pak");
  h.Load(R"(
    LoadOverlay 0, "digits.bmp", ""
  again:
    ShowNumber 1, 0, 0, 0, 10, 8, 0, 5
    ShowText 2, 0, 20, 6, 0, 1, 1, 1, "abc"
    ShowCopyFile 3, 0, 20, 6, 0, 1, 1, 1
    ShowTitleName 4, 0, 20, 6, 0, 1, 1, 1
    ShowTimeLeft 5, 0, 20, 6, 0, 1, 1, 1, 0
    Halt
    Jump again
  )");
  h.StepToHalt();
  ASSERT_EQ(h.Notes().size(), 5u);

  std::atomic<bool> held{false};
  std::atomic<bool> done{false};
  bool gaveUp = false;
  std::thread holder([&] {
    std::lock_guard<std::recursive_mutex> lock(h.layers.LayerLock);
    held.store(true);
    // Let go in the end even if the opcodes wait for the lock, so that the
    // test fails instead of hanging.
    gaveUp = !WaitFor([&] { return done.load(); }, 10000);
  });
  ASSERT_TRUE(WaitFor([&] { return held.load(); }));
  h.Next();
  done.store(true);
  holder.join();
  EXPECT_FALSE(gaveUp);
  EXPECT_EQ(h.Notes().size(), 5u);
}

TEST(TextOps, TheFramesShowTheTextOverTheLayerBelow) {
  TextHarness h;
  h.Picture("ground.bmp", 40, 12, kBlue);
  h.Run(R"(
    LoadPicture 0, "ground.bmp", ""
    SetVisible 0, 1
    ShowText 1, 0, 20, 6, 0, 255, 0, 0, "ab"
    SetPosition 1, 10, 2
    SetVisible 1, 1
    Commit
    Halt
  )");
  // The fake's glyphs cover x 3 to 6 and y 0 to 3 of the layer.
  EXPECT_TRUE(h.WaitForFrame([](const FakeWindow::FrameCopy& f) {
    // With the layer at 10, 2 the glyphs fall on x 13 to 16 and y 2 to 5. The pixel at 14, 3 is
    // inside; the other three lie to the left, below and to the right, where the ground must show
    // through.
    return FramePixel(f, 14, 3) == kRed && FramePixel(f, 10, 3) == kBlue && FramePixel(f, 14, 6) == kBlue &&
           FramePixel(f, 17, 3) == kBlue;
  }));
}

TEST(TextOps, AShownLayerGetsItsNewTextInBack) {
  TextHarness h;
  h.Load(R"(
    ShowText 1, 0, 20, 6, 0, 255, 0, 0, "ab"
    SetPosition 1, 10, 2
    SetVisible 1, 1
    Commit
    Halt
    ShowText 1, 0, 30, 6, 0, 0, 255, 0, "abcd"
    Halt
    ShowText 1, 0, 24, 6, 0, 0, 255, 0, "abcde"
    Halt
  )");
  // The Commit leaves layer 1 visible, and no renderer runs to take pictures over, so what the
  // opcodes do to front and back can be read directly.
  h.StepToHalt();
  const Layer& layer = h.layers.At(1);
  EXPECT_EQ(layer.front.visible, 1);
  EXPECT_EQ(graphics::ImageWidth(h.layers.WorkBuffer(1)), 40) << "made with the window's size";
  h.Next();
  // The shown text stays until the renderer takes the new one over.
  EXPECT_EQ(graphics::ImageWidth(layer.front.picture), 20);
  ASSERT_TRUE(layer.back.HasPicture());
  EXPECT_EQ(graphics::ImageWidth(layer.back.picture), 30);
  ASSERT_NE(layer.back.pictureMask, nullptr);
  // The new text takes over the position and pending visibility of the shown one, so the script
  // need not set them again.
  EXPECT_EQ(layer.back.x, 10);
  EXPECT_EQ(layer.back.y, 2);
  EXPECT_EQ(layer.back.pendingVisible, 1);
  h.Next();
  // The one not taken over yet became the shown one.
  EXPECT_EQ(graphics::ImageWidth(layer.front.picture), 30);
  EXPECT_EQ(graphics::ImageWidth(layer.back.picture), 24);
  // The source rectangle follows the new picture's size, 24 x 6, and not the 30 of the one before.
  EXPECT_EQ(layer.back.sourceRect, (graphics::Rect{0, 0, 24, 6}));
}

}  // namespace
}  // namespace ostrel::test
