// Pictures as other tools write them: every form of BMP file that Windows
// draws must decode to the pixels ImageMagick reads from the same file. The
// files are written by ImageMagick itself where it writes that form, and
// built here from one of its files where it does not (run-length 4 bits,
// top-down rows, the 108-byte header, 16-bit without bit fields).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "graphics/bitmap_file.h"
#include "unit/graphics/image_test_util.h"
#include "unit/platform/scratch_folder.h"

namespace ostrel::graphics {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::testing::ReadHostFile;
using platform::testing::ScratchFolder;
using platform::testing::WriteHostFile;

constexpr const char* kConvert = "/usr/bin/convert";
// Odd sizes, so every depth has row padding.
constexpr int kWidth = 13;
constexpr int kHeight = 7;

Bytes Load(const std::string& path) {
  const std::string s = ReadHostFile(path);
  return Bytes(s.begin(), s.end());
}

void Save(const std::string& path, const Bytes& bytes) {
  WriteHostFile(path, std::string(bytes.begin(), bytes.end()));
}

bool Shell(const std::string& command) { return std::system((command + " 2>&1").c_str()) == 0; }

// What the header of a file says, to check that a case really is the form
// it is named for.
struct Form {
  std::uint32_t headerSize;
  unsigned bits;
  std::uint32_t compression;
  bool topDown;
};

Form FormOf(const Bytes& f) {
  const std::uint32_t headerSize = ReadLe32(&f[14]);
  if (headerSize == 12) return {12, ReadLe16(&f[24]), 0, false};
  return {headerSize, ReadLe16(&f[28]), ReadLe32(&f[30]), static_cast<std::int32_t>(ReadLe32(&f[22])) < 0};
}

class BitmapForms : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kConvert)) << "ImageMagick is a test dependency (./run installs it)";
    // A source picture of many colours in a P6 file: a red ramp across, a
    // green ramp down, blue from both.
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        ppm.push_back(static_cast<char>(x * 255 / (kWidth - 1)));
        ppm.push_back(static_cast<char>(y * 255 / (kHeight - 1)));
        ppm.push_back(static_cast<char>((x * 37 + y * 71) % 256));
      }
    }
    WriteHostFile(source_, ppm);
  }

  // ImageMagick writes the source with these options; the last of them is
  // the format it writes ("BMP3:").
  std::string Write(const std::string& name, const std::string& options) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(Shell(std::string(kConvert) + " " + source_ + " " + options + path)) << options;
    return path;
  }

  // The pixels ImageMagick reads from the file, top row first, red, green,
  // blue; an alpha channel is dropped, as Windows draws these pictures.
  std::vector<test::Px> ImageMagickPixels(const std::string& file) {
    const std::string raw = dir_ / "pixels.rgb";
    EXPECT_TRUE(Shell(std::string(kConvert) + " " + file + " -alpha off -depth 8 rgb:" + raw)) << file;
    const std::string bytes = ReadHostFile(raw);
    std::vector<test::Px> out;
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
      out.push_back(test::Px{static_cast<std::uint8_t>(bytes[i + 2]), static_cast<std::uint8_t>(bytes[i + 1]),
                             static_cast<std::uint8_t>(bytes[i])});
    }
    return out;
  }

  void ExpectSamePixels(const std::string& file, Form want) {
    SCOPED_TRACE(file);
    const Bytes bytes = Load(file);
    ASSERT_GE(bytes.size(), 54u);
    const Form form = FormOf(bytes);
    EXPECT_EQ(form.headerSize, want.headerSize);
    EXPECT_EQ(form.bits, want.bits);
    EXPECT_EQ(form.compression, want.compression);
    EXPECT_EQ(form.topDown, want.topDown);

    ImageBuffer image;
    ASSERT_EQ(DecodeBitmap(bytes, image), BitmapStatus::Loaded);
    const std::vector<test::Px> theirs = ImageMagickPixels(file);
    ASSERT_EQ(ImageWidth(image), kWidth);
    ASSERT_EQ(ImageHeight(image), kHeight);
    ASSERT_EQ(theirs.size(), static_cast<std::size_t>(kWidth * kHeight));
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const test::Px ours = test::Get(image, x, y);
        const test::Px magick = theirs[static_cast<std::size_t>(y * kWidth + x)];
        if (ours != magick && ++wrong <= 5) {
          ADD_FAILURE() << "(" << x << ", " << y << "): ours " << test::ToString(ours) << ", ImageMagick "
                        << test::ToString(magick);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  ScratchFolder dir_;
  std::string source_ = dir_ / "source.ppm";
};

// The rows of an uncompressed file in the other order, with the height
// negated: a top-down file of the same picture.
Bytes TopDown(Bytes f) {
  const std::uint32_t offset = ReadLe32(&f[10]);
  const std::int32_t height = static_cast<std::int32_t>(ReadLe32(&f[22]));
  const std::size_t stride = (f.size() - offset) / static_cast<std::size_t>(height);
  Bytes out(f.begin(), f.begin() + offset);
  for (std::int32_t r = height - 1; r >= 0; --r) {
    const auto row = f.begin() + offset + static_cast<std::ptrdiff_t>(r * stride);
    out.insert(out.end(), row, row + static_cast<std::ptrdiff_t>(stride));
  }
  WriteLe32(&out[22], static_cast<std::uint32_t>(-height));
  return out;
}

// The 124-byte header cut to the 108 bytes of the one before it (the four
// fields it drops are the colour-profile ones, unused here).
Bytes V4Of(Bytes f) {
  EXPECT_EQ(ReadLe32(&f[14]), 124u);
  f.erase(f.begin() + 14 + 108, f.begin() + 14 + 124);
  WriteLe32(&f[14], 108);
  WriteLe32(&f[2], static_cast<std::uint32_t>(f.size()));
  WriteLe32(&f[10], ReadLe32(&f[10]) - 16);
  return f;
}

TEST_F(BitmapForms, PaletteDepthsAndTheCoreHeader) {
  ExpectSamePixels(Write("p1.bmp", "-colors 2 -type palette BMP3:"), {40, 1, 0, false});
  ExpectSamePixels(Write("p4.bmp", "-colors 16 -compress none BMP3:"), {40, 4, 0, false});
  ExpectSamePixels(Write("p8.bmp", "-colors 200 -compress none BMP3:"), {40, 8, 0, false});
  ExpectSamePixels(Write("p8v5.bmp", "-colors 200 -compress none BMP:"), {124, 8, 0, false});
  // The OS/2 1.x header: 16-bit sides and a colour table of 3-byte entries.
  ExpectSamePixels(Write("core8.bmp", "-colors 200 BMP2:"), {12, 8, 0, false});
  ExpectSamePixels(Write("core4.bmp", "-colors 16 BMP2:"), {12, 4, 0, false});
  ExpectSamePixels(Write("core24.bmp", "BMP2:"), {12, 24, 0, false});
}

TEST_F(BitmapForms, TrueColourDepthsAndHeaders) {
  ExpectSamePixels(Write("t24.bmp", "BMP3:"), {40, 24, 0, false});
  ExpectSamePixels(Write("t24v5.bmp", "BMP:"), {124, 24, 0, false});
  const std::string v4 = dir_ / "t24v4.bmp";
  Save(v4, V4Of(Load(Write("t24v5b.bmp", "BMP:"))));
  ExpectSamePixels(v4, {108, 24, 0, false});
  // With an alpha channel the writer stores 32 bits: plain in the old
  // header (when asked to keep the alpha), with bit fields and an alpha mask
  // in the new one. Windows draws them without the alpha.
  ExpectSamePixels(
      Write("a32.bmp", "-alpha set -channel A -evaluate set 50% +channel -define bmp3:alpha=true BMP3:"),
      {40, 32, 0, false});
  ExpectSamePixels(Write("a32v5.bmp", "-alpha set -channel A -evaluate set 50% +channel BMP:"),
                   {124, 32, 3, false});
  const std::string a32v4 = dir_ / "a32v4.bmp";
  Save(a32v4, V4Of(Load(Write("a32v5b.bmp", "-alpha set BMP:"))));
  ExpectSamePixels(a32v4, {108, 32, 3, false});
}

TEST_F(BitmapForms, SixteenBitFiveFiveFiveAndFiveSixFive) {
  ExpectSamePixels(Write("s565.bmp", "-define bmp:subtype=RGB565 BMP:"), {124, 16, 3, false});
  const std::string s555 = Write("s555.bmp", "-define bmp:subtype=RGB555 BMP:");
  ExpectSamePixels(s555, {124, 16, 3, false});
  // Without bit fields 16 bits are 5-5-5; the masks left in the header are
  // then not looked at.
  Bytes plain = Load(s555);
  WriteLe32(&plain[30], 0);
  const std::string s555plain = dir_ / "s555plain.bmp";
  Save(s555plain, plain);
  ExpectSamePixels(s555plain, {124, 16, 0, false});
}

TEST_F(BitmapForms, TopDownRows) {
  struct Case {
    const char* name;
    const char* options;
    Form form;
  };
  for (const Case& c : {Case{"d24.bmp", "BMP3:", {40, 24, 0, true}},
                        Case{"d8.bmp", "-colors 200 -compress none BMP3:", {40, 8, 0, true}},
                        Case{"d4.bmp", "-colors 16 -compress none BMP3:", {40, 4, 0, true}},
                        Case{"d32.bmp", "-alpha set BMP:", {124, 32, 3, true}}}) {
    const std::string path = dir_ / c.name;
    Save(path, TopDown(Load(Write(std::string("src-") + c.name, c.options))));
    ExpectSamePixels(path, c.form);
  }
}

TEST_F(BitmapForms, RunLengthEightBitsAsWritten) {
  ExpectSamePixels(Write("r8.bmp", "-colors 200 -compress RLE BMP3:"), {40, 8, 1, false});
  ExpectSamePixels(Write("r8v5.bmp", "-colors 200 -compress RLE BMP:"), {124, 8, 1, false});
}

// A run-length file made here from the colour table of one ImageMagick
// wrote: every row coded, with runs, literal groups of odd and even length
// (padded to 16 bits) and deltas within a row and across rows.
Bytes RunLengthFile(const Bytes& paletteFile, unsigned bits, const Bytes& data) {
  const std::uint32_t tableStart = 14 + ReadLe32(&paletteFile[14]);
  const std::uint32_t entries = bits == 8 ? 256 : 16;
  Bytes f(paletteFile.begin(), paletteFile.begin() + 54);
  WriteLe32(&f[14], 40);
  WriteLe16(&f[28], static_cast<std::uint16_t>(bits));
  WriteLe32(&f[30], bits == 8 ? 1 : 2);
  WriteLe32(&f[34], static_cast<std::uint32_t>(data.size()));
  WriteLe32(&f[46], entries);
  const auto table = paletteFile.begin() + tableStart;
  f.insert(f.end(), table, table + 4 * ReadLe32(&paletteFile[46]));
  f.resize(54 + 4 * entries, 0);
  WriteLe32(&f[10], static_cast<std::uint32_t>(f.size()));
  f.insert(f.end(), data.begin(), data.end());
  WriteLe32(&f[2], static_cast<std::uint32_t>(f.size()));
  return f;
}

TEST_F(BitmapForms, RunLengthEscapesOfBothDepths) {
  const Bytes pal4 = Load(Write("pal4.bmp", "-colors 16 -compress none BMP3:"));
  ASSERT_EQ(FormOf(pal4).bits, 4u);
  // 13 pixels a row, 7 rows, bottom row first.
  const Bytes rle4 = {
      13, 0x12, 0,    0,                                // a run of alternating 1, 2
      0,  5,    0x34, 0x56, 0x70, 0,    8, 0x99, 0, 0,  // 5 literal pixels (3 bytes, padded), a run
      0,  2,    3,    0,    4,    0xAB, 0, 2,    2, 1,
      2,  0xCD, 0,    0,                                // a delta right, a run, a delta right and up a row
      0,  4,    0xEF, 0x01, 9,    0x77, 0, 0,           // 4 literal pixels (2 bytes, no padding), a run
      6,  0x2F, 7,    0xF2, 0,    0,                    // two runs
      1,  0x30, 0,    3,    0x45, 0x60, 0, 0,    0, 1,  // one pixel, 3 literal, end of line, end of picture
  };
  const std::string f4 = dir_ / "r4.bmp";
  Save(f4, RunLengthFile(pal4, 4, rle4));
  ExpectSamePixels(f4, {40, 4, 2, false});

  const Bytes pal8 = Load(Write("pal8.bmp", "-colors 200 -compress none BMP3:"));
  ASSERT_EQ(FormOf(pal8).bits, 8u);
  const Bytes rle8 = {
      13, 7,  0,  0,                                      // a run over the whole row
      0,  3,  10, 20, 30, 0,  10, 40, 0, 0,               // 3 literal (padded), a run
      0,  2,  5,  0,  8,  50, 0,  0,                      // a delta right, a run
      0,  4,  60, 61, 62, 63, 0,  2,  1, 1, 3, 70, 0, 0,  // 4 literal, a delta right and up, a run
      2,  80, 0,  11, 1,  2,  3,  4,  5, 6, 7, 8,  9, 10, 11, 0, 0, 0,  // a run, 11 literal
      0,  0,                                                            // an empty line: index 0 shows
      0,  1,                                                            // end of picture
  };
  const std::string f8 = dir_ / "r8own.bmp";
  Save(f8, RunLengthFile(pal8, 8, rle8));
  ExpectSamePixels(f8, {40, 8, 1, false});
}

}  // namespace
}  // namespace ostrel::graphics
