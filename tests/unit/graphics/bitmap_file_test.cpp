/*
 * Checks the reading and writing of BMP pictures and icons on files built in memory. BmpSpec holds
 * the fields, Bmp turns them into bytes, and the decoder's result is compared pixel by pixel,
 * mostly with one 2 x 2 picture that Plain24 defines and the other formats repeat. Broken, cut and
 * run-length files follow, where the returned status and an untouched ImageBuffer matter as much
 * as the pixels. The last tests go through the file service and the log, then encode frames and
 * read the bytes back.
 */
#include "graphics/bitmap_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/byte_order.h"
#include "support/fakes.h"
#include "unit/graphics/image_test_util.h"

namespace ostrel::graphics {
namespace {

using test::Get;
using test::Px;
using Bytes = std::vector<std::uint8_t>;

// Grows the vector first and then writes into its last two bytes, low byte first whatever the
// host's byte order; Put32 does the same with four.
void Put16(Bytes& b, std::uint32_t v) {
  b.resize(b.size() + 2);
  WriteLe16(&b[b.size() - 2], static_cast<std::uint16_t>(v));
}
void Put32(Bytes& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  WriteLe32(&b[b.size() - 4], v);
}

// A BMP file written the way tools write them; the fields can be bent to
// make broken ones.
struct BmpSpec {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  // Values above 40 give a longer header whose extra bytes Bmp fills with zeros.
  std::uint32_t headerSize = 40;
  // 0 stands for the full table of the bit depth, such as 16 entries at 4 bits.
  std::uint32_t coloursUsed = 0;
  // May stay 0 for uncompressed pictures, whose size follows from their dimensions; run-length
  // data has to state its length here.
  std::uint32_t imageSize = 0;
  Bytes tables;  // masks and colour table, after the header
  Bytes gap;     // bytes between the tables and the pixels (counted in the pixel offset)
  Bytes pixels;  // stored rows, padding included
};

Bytes Bmp(const BmpSpec& s) {
  Bytes b = {'B', 'M'};
  // The pixels start after the 14-byte file header, the info header, the tables and the gap.
  // Plain24 gives 14 + 40 = 54 and a file of 54 + 16 = 70 bytes.
  const std::uint32_t offset = 14 + s.headerSize + static_cast<std::uint32_t>(s.tables.size() + s.gap.size());
  Put32(b, offset + static_cast<std::uint32_t>(s.pixels.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, s.headerSize);
  Put32(b, static_cast<std::uint32_t>(s.width));
  Put32(b, static_cast<std::uint32_t>(s.height));
  Put16(b, 1);
  Put16(b, s.bits);
  Put32(b, s.compression);
  Put32(b, s.imageSize);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, s.coloursUsed);
  Put32(b, 0);
  // The fields written so far make exactly 40 header bytes, so this changes nothing at the usual
  // size and adds 84 zeros for a header of 124.
  b.resize(14 + s.headerSize, 0);
  b.insert(b.end(), s.tables.begin(), s.tables.end());
  b.insert(b.end(), s.gap.begin(), s.gap.end());
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  return b;
}

// 2 x 2, 24-bit bottom-up: the bottom row is blue, green; the top row red, white.
BmpSpec Plain24() {
  BmpSpec s;
  s.width = 2;
  s.height = 2;
  // Two pixels take 6 bytes and rows are padded to a multiple of 4, hence 8 bytes a row. The bytes
  // of a pixel run blue, green, red.
  s.pixels = {255, 0, 0,   0,   255, 0,   0, 0,  // bottom row, 2 bytes of padding
              0,   0, 255, 255, 255, 255, 0, 0};
  return s;
}

const Px kBlue{255, 0, 0}, kGreen{0, 255, 0}, kRed{0, 0, 255}, kWhite{255, 255, 255}, kBlack{};

// Get counts y from the top while the file stores the bottom row first, so the first stored pixel,
// blue, is expected at (0, 1).
void ExpectPlain24Pixels(const ImageBuffer& image) {
  ASSERT_EQ(ImageWidth(image), 2);
  ASSERT_EQ(ImageHeight(image), 2);
  EXPECT_EQ(Get(image, 0, 1), kBlue);
  EXPECT_EQ(Get(image, 1, 1), kGreen);
  EXPECT_EQ(Get(image, 0, 0), kRed);
  EXPECT_EQ(Get(image, 1, 0), kWhite);
}

TEST(BitmapFile, ProductPicturesAreTakenAsStored) {
  const Bytes file = Bmp(Plain24());
  ImageBuffer image;
  ASSERT_EQ(DecodeBitmap(file, image), BitmapStatus::Loaded);
  // The picture is kept from the info header on; just the 14-byte file header is dropped. Here
  // that is 70 - 14 = 56 bytes, with the pixels 40 bytes in.
  EXPECT_EQ(image.size(), file.size() - 14);
  EXPECT_EQ(image.bits(), image.Storage() + 40);
  // The file left the image size 0; the loader states it.
  EXPECT_EQ(image.header()->biSizeImage, 16u);
  ExpectPlain24Pixels(image);
}

TEST(BitmapFile, PixelsFollowALargerHeaderDirectly) {
  BmpSpec s = Plain24();
  s.headerSize = 124;
  const Bytes file = Bmp(s);
  ImageBuffer image;
  ASSERT_EQ(DecodeBitmap(file, image), BitmapStatus::Loaded);
  // The long header stays at its full length in the storage, so the pixels are found by the
  // header's stated size and not at a fixed 40.
  EXPECT_EQ(image.bits(), image.Storage() + 124);
  ExpectPlain24Pixels(image);
}

TEST(BitmapFile, OtherCommonFormsAreConvertedToBottomUp24Bit) {
  struct Case {
    const char* what;
    BmpSpec spec;
  };
  // A negative height means that the top row is stored first, so red and white now precede blue
  // and green. The picture to expect is the same.
  auto topDown24 = [] {
    BmpSpec s = Plain24();
    s.height = -2;
    s.pixels = {0, 0, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    return s;
  };
  auto palette8 = [](bool topDown) {
    BmpSpec s;
    s.width = 2;
    s.height = topDown ? -2 : 2;
    s.bits = 8;
    s.coloursUsed = 4;
    // Four bytes an entry, blue first: 0 is blue, 1 green, 2 red, 3 white. The row {0, 1} is
    // therefore the bottom one and {2, 3} the top one.
    s.tables = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0};
    const Bytes bottom = {0, 1, 0, 0}, top = {2, 3, 0, 0};
    s.pixels = topDown ? top : bottom;
    // Both arms are const Bytes variables, so the conditional names the vector itself and not a
    // copy; begin and end belong to the same object.
    s.pixels.insert(s.pixels.end(), (topDown ? bottom : top).begin(), (topDown ? bottom : top).end());
    return s;
  };
  auto palette4 = [] {
    BmpSpec s;
    s.width = 2;
    s.height = 2;
    s.bits = 4;  // colour count 0: the full 16 entries, only 4 given colours
    s.tables.assign(64, 0);
    const Bytes colours = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0};
    std::copy(colours.begin(), colours.end(), s.tables.begin());
    // The high half of a byte is the left pixel: 0x01 gives index 0 and then 1, blue and green.
    s.pixels = {0x01, 0, 0, 0, 0x23, 0, 0, 0};
    return s;
  };
  auto rgb32 = [] {
    BmpSpec s;
    s.width = 2;
    s.height = 2;
    s.bits = 32;
    // The fourth byte of a pixel is 9 so that a decoder which mixed it into a colour would be
    // noticed.
    s.pixels = {255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9, 255, 255, 255, 9};
    return s;
  };
  auto bitfields32 = [&] {
    // Red in the low byte: the masks, not the byte order, decide.
    BmpSpec s = rgb32();
    s.compression = 3;
    s.tables.clear();
    Put32(s.tables, 0x000000FF);
    Put32(s.tables, 0x0000FF00);
    Put32(s.tables, 0x00FF0000);
    // The first pixel reads as 0x09FF0000 in little-endian order. The third mask, 0x00FF0000, is
    // blue's and picks out 0xFF, so the pixel is blue although its third byte would be red in a
    // plain 32-bit file.
    s.pixels = {0, 0, 255, 9, 0, 255, 0, 9, 255, 0, 0, 9, 255, 255, 255, 9};
    return s;
  };
  auto rgb565 = [] {
    BmpSpec s;
    s.width = 2;
    s.height = 2;
    s.bits = 16;
    s.compression = 3;
    Put32(s.tables, 0xF800);
    Put32(s.tables, 0x07E0);
    Put32(s.tables, 0x001F);
    // The 5-bit and 6-bit values have to be stretched to the full range: 0xFFFF holds 31, 63 and
    // 31 and must come out as exactly 255, 255, 255. A row of two pixels is 4 bytes and needs no
    // padding.
    for (std::uint32_t p : {0x001Fu, 0x07E0u, 0xF800u, 0xFFFFu}) Put16(s.pixels, p);
    return s;
  };
  auto rgb555 = [] {
    BmpSpec s;
    s.width = 2;
    s.height = 2;
    s.bits = 16;
    // Without masks 16 bits mean five a colour, with red at 0x7C00 and the top bit unused. Read as
    // 5-6-5, the green 0x03E0 would come out at about half strength.
    for (std::uint32_t p : {0x001Fu, 0x03E0u, 0x7C00u, 0x7FFFu}) Put16(s.pixels, p);
    return s;
  };
  auto gapBeforePixels = [&] {
    BmpSpec s = palette8(false);
    // Moves the pixels from byte 70 to 74. A decoder that assumed they follow the colour table
    // would read 0xEE as palette indices.
    s.gap = {0xEE, 0xEE, 0xEE, 0xEE};
    return s;
  };
  auto tableBefore24 = [] {
    // A colour table in a 24-bit file: the stated offset says where the
    // pixels are.
    BmpSpec s = Plain24();
    s.coloursUsed = 2;
    s.tables = {1, 2, 3, 0, 4, 5, 6, 0};
    return s;
  };
  const Case cases[] = {
      {"24-bit top-down", topDown24()},     {"24-bit after a colour table", tableBefore24()},
      {"8-bit palette", palette8(false)},   {"8-bit palette top-down", palette8(true)},
      {"4-bit palette", palette4()},        {"32-bit", rgb32()},
      {"32-bit bit fields", bitfields32()}, {"16-bit 5-6-5", rgb565()},
      {"16-bit 5-5-5", rgb555()},           {"pixel offset past a gap", gapBeforePixels()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuffer image;
    ASSERT_EQ(DecodeBitmap(Bmp(c.spec), image), BitmapStatus::Loaded);
    EXPECT_EQ(image.header()->biBitCount, 24);
    // The stored height must have turned positive for the top-down cases too, since the pixel
    // check relies on one row order.
    EXPECT_GT(image.header()->biHeight, 0);
    ExpectPlain24Pixels(image);
  }
}

TEST(BitmapFile, PaletteIndicesBeyondTheTableAndOneBitPictures) {
  BmpSpec s;
  s.width = 3;
  s.height = 1;
  s.bits = 1;  // two entries by default
  s.tables = {10, 20, 30, 0, 40, 50, 60, 0};
  // The top bit is the leftmost pixel: 1, 0, 1 picks the second, first and second entry. The other
  // five bits lie beyond the width of 3.
  s.pixels = {0b10100000, 0, 0, 0};
  ImageBuffer image;
  ASSERT_EQ(DecodeBitmap(Bmp(s), image), BitmapStatus::Loaded);
  EXPECT_EQ(Get(image, 0, 0), (Px{40, 50, 60}));
  EXPECT_EQ(Get(image, 1, 0), (Px{10, 20, 30}));
  EXPECT_EQ(Get(image, 2, 0), (Px{40, 50, 60}));

  BmpSpec short8;
  short8.width = 2;
  short8.height = 1;
  short8.bits = 8;
  short8.coloursUsed = 1;
  short8.tables = {1, 2, 3, 0};
  // Index 200 has no entry in a table of one. It must come out black and not as whatever bytes
  // follow the table.
  short8.pixels = {0, 200, 0, 0};
  ImageBuffer other;
  ASSERT_EQ(DecodeBitmap(Bmp(short8), other), BitmapStatus::Loaded);
  EXPECT_EQ(Get(other, 0, 0), (Px{1, 2, 3}));
  EXPECT_EQ(Get(other, 1, 0), kBlack);
}

TEST(BitmapFile, BrokenFilesAreRefusedAndLeaveTheRecordAlone) {
  struct Case {
    const char* what;
    Bytes file;
    BitmapStatus want;
  };
  // Changes fields of Plain24 but, unless the change says otherwise, leaves its 16 pixel bytes, so
  // a larger size or another depth no longer matches the data.
  auto bent = [](auto change) {
    BmpSpec s = Plain24();
    change(s);
    return Bmp(s);
  };
  Bytes shortPixels = Bmp(Plain24());
  shortPixels.pop_back();
  Bytes bigHeader = Bmp(Plain24());
  // Bytes 14 and 15 are the low half of the header size; 0xFFFF makes it 65535 in a file of 70
  // bytes.
  bigHeader[14] = 0xFF;
  bigHeader[15] = 0xFF;
  Bytes os2ShortHeader = Bmp(Plain24());
  os2ShortHeader[14] = 16;
  Bytes wrongSignature = Bmp(Plain24());
  wrongSignature[1] = 'A';
  // The wanted status also fixes which check answers. 100000 x 100000 is TooLarge while 1000 x
  // 1000, a possible picture, is Truncated for want of data. A width of 1 << 25 with height 0 has
  // no area, so a limit on the area alone would miss it. The height of -2^31 has no positive
  // counterpart in 32 bits, and 0xFFFFFFFF colours of 4 bytes exceed 32 bits when multiplied.
  const Case cases[] = {
      {"empty", {}, BitmapStatus::NotBitmap},
      {"not a picture", {'G', 'I', 'F', '8', '9', 'a'}, BitmapStatus::NotBitmap},
      {"wrong signature", wrongSignature, BitmapStatus::NotBitmap},
      {"file header only", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}, BitmapStatus::Truncated},
      {"pixels one byte short", shortPixels, BitmapStatus::Truncated},
      {"header larger than the file", bigHeader, BitmapStatus::Truncated},
      {"16-byte OS/2 header", os2ShortHeader, BitmapStatus::BadHeader},
      {"negative width", bent([](BmpSpec& s) { s.width = -2; }), BitmapStatus::BadDimensions},
      {"height of -2^31", bent([](BmpSpec& s) { s.height = INT32_MIN; }), BitmapStatus::BadDimensions},
      {"dimensions beyond any picture", bent([](BmpSpec& s) { s.width = s.height = 100000; }),
       BitmapStatus::TooLarge},
      {"a side beyond any picture", bent([](BmpSpec& s) { s.width = 1 << 25, s.height = 0; }),
       BitmapStatus::TooLarge},
      {"dimensions larger than the file", bent([](BmpSpec& s) { s.width = s.height = 1000; }),
       BitmapStatus::Truncated},
      {"run-length 8 of 24 bits", bent([](BmpSpec& s) { s.compression = 1; }), BitmapStatus::Unsupported},
      {"run-length 4 of 8 bits", bent([](BmpSpec& s) { s.bits = 8, s.compression = 2; }),
       BitmapStatus::Unsupported},
      {"top-down run-length", bent([](BmpSpec& s) { s.bits = 8, s.compression = 1, s.height = -2; }),
       BitmapStatus::Unsupported},
      {"run-length data past the end", bent([](BmpSpec& s) {
         // The one-entry table is really there, so the stated 1000 bytes of run-length data,
         // against 16 present, are what has to fail.
         s.bits = 8, s.compression = 1, s.imageSize = 1000, s.coloursUsed = 1, s.tables = {0, 0, 0, 0};
       }),
       BitmapStatus::Truncated},
      {"2-bit", bent([](BmpSpec& s) { s.bits = 2; }), BitmapStatus::Unsupported},
      {"24-bit bit fields", bent([](BmpSpec& s) { s.compression = 3; }), BitmapStatus::Unsupported},
      {"PNG inside", bent([](BmpSpec& s) { s.compression = 5; }), BitmapStatus::Unsupported},
      {"colour table past the end", bent([](BmpSpec& s) { s.bits = 8, s.coloursUsed = 0xFFFFFFFF; }),
       BitmapStatus::Truncated},
      {"bit fields without masks", bent([](BmpSpec& s) { s.bits = 32, s.compression = 3, s.pixels.clear(); }),
       BitmapStatus::Truncated},
      {"top-down 8-bit rows missing", bent([](BmpSpec& s) { s.bits = 8, s.height = -200; }),
       BitmapStatus::Truncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuffer image = CreateImage(1, 1);
    // An unchanged header pointer shows that the old storage was neither replaced nor released,
    // which equal dimensions alone would not.
    const BitmapInfoHeader* const before = image.header();
    EXPECT_EQ(DecodeBitmap(c.file, image), c.want);
    EXPECT_EQ(image.header(), before);
    EXPECT_EQ(ImageWidth(image), 1);
  }
}

TEST(BitmapFile, EveryCutOfAFileIsRefused) {
  BmpSpec palette;
  palette.width = 3;
  palette.height = -2;
  palette.bits = 8;
  palette.coloursUsed = 2;
  palette.tables = {1, 2, 3, 0, 4, 5, 6, 0};
  palette.pixels.assign(8, 1);
  // The first file is taken as stored and the second has to be converted, so both ways through the
  // decoder meet each length from 0 to one byte short.
  for (const Bytes& file : {Bmp(Plain24()), Bmp(palette)}) {
    for (std::size_t n = 0; n < file.size(); ++n) {
      ImageBuffer image;
      EXPECT_NE(DecodeBitmap(std::span(file.data(), n), image), BitmapStatus::Loaded) << n;
      EXPECT_EQ(image.header(), nullptr);
    }
  }
}

// Run-length data over a 4 x 2 picture of palette 0 = black, 1 = red,
// 2 = green, 3 = blue, bottom row first.
TEST(BitmapFile, RunLengthKeepsInsideThePictureAndItsData) {
  struct Case {
    const char* what;
    std::uint16_t bits;
    Bytes data;
    std::vector<Px> bottom, top;
  };
  // Pairs are a count and an index; a leading 0 starts an escape. In the first case nine reds are
  // cut to four, 0 0 ends the row, two greens follow and 0 1 ends the picture. In the second, all
  // six literal bytes must be consumed though four fit, or the next pair would be misread. The
  // delta 0 2 0 5 moves five rows up in a picture of two, so the green after it is not drawn. At 4
  // bits, 3 0x12 gives 1, 2, 1.
  const Case cases[] = {
      {"a run past the right edge is cut there",
       8,
       {9, 1, 0, 0, 2, 2, 0, 1},
       {kRed, kRed, kRed, kRed},
       {kGreen, kGreen, kBlack, kBlack}},
      {"a literal group past the edge likewise",
       8,
       {0, 6, 1, 2, 3, 1, 2, 3, 0, 0, 1, 3, 0, 1},
       {kRed, kGreen, kBlue, kRed},
       {kBlue, kBlack, kBlack, kBlack}},
      {"a delta past the last row ends the picture",
       8,
       {1, 1, 0, 2, 0, 5, 1, 2},
       {kRed, kBlack, kBlack, kBlack},
       {kBlack, kBlack, kBlack, kBlack}},
      {"data that ends without its end mark",
       8,
       {2, 3, 0},
       {kBlue, kBlue, kBlack, kBlack},
       {kBlack, kBlack, kBlack, kBlack}},
      {"a literal group cut by the end of the data",
       8,
       {0, 5, 2, 1},
       {kGreen, kRed, kBlack, kBlack},
       {kBlack, kBlack, kBlack, kBlack}},
      {"4 bits: a run alternates its two indices",
       4,
       {3, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1},
       {kRed, kGreen, kRed, kBlack},
       {kBlue, kRed, kGreen, kBlack}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BmpSpec s;
    s.width = 4;
    s.height = 2;
    s.bits = c.bits;
    // Compression 1 goes with 8-bit indices and 2 with 4-bit ones; any other pairing is refused as
    // unsupported.
    s.compression = c.bits == 8 ? 1 : 2;
    s.coloursUsed = 4;
    s.tables = {0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    s.pixels = c.data;
    // The length of run-length data cannot be worked out from the dimensions, so the file has to
    // state it.
    s.imageSize = static_cast<std::uint32_t>(c.data.size());
    ImageBuffer image;
    ASSERT_EQ(DecodeBitmap(Bmp(s), image), BitmapStatus::Loaded);
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(Get(image, x, 1), c.bottom[static_cast<std::size_t>(x)]) << x;
      EXPECT_EQ(Get(image, x, 0), c.top[static_cast<std::size_t>(x)]) << x;
    }
  }
}

// Files whose entries all exist but cannot be read, as a folder or a file
// without read permission is.
class UnreadableFiles : public ostrel::test::MemoryFiles {
 public:
  // Attributes and existence still come from MemoryFiles, which lets the test tell Unreadable from
  // Missing.
  bool ReadAll(const char*, std::vector<std::uint8_t>&) override { return false; }
};

TEST(BitmapFile, LoadBitmapFileReadsThroughTheFilesServiceAndSaysWhyItFailed) {
  ostrel::test::MemoryFiles files;
  files.Put("D:\\setup_res\\a.bmp", Bmp(Plain24()));
  // The signature is right, but 13 bytes are fewer than the file header's 14, hence Truncated and
  // not NotBitmap.
  files.Put("D:\\setup_res\\broken.bmp", std::string("BM not really"));

  ImageBuffer image;
  EXPECT_EQ(LoadBitmapFile(files, "D:\\setup_res\\missing.bmp", image), BitmapStatus::Missing);
  EXPECT_EQ(image.header(), nullptr);
  // The same empty record goes through both failures and must still have no header before the
  // third call fills it.
  EXPECT_EQ(LoadBitmapFile(files, "D:\\setup_res\\broken.bmp", image), BitmapStatus::Truncated);
  EXPECT_EQ(image.header(), nullptr);
  ASSERT_EQ(LoadBitmapFile(files, "D:\\setup_res\\a.bmp", image), BitmapStatus::Loaded);
  ExpectPlain24Pixels(image);

  UnreadableFiles unreadable;
  unreadable.Put("D:\\setup_res\\a.bmp", Bmp(Plain24()));
  ImageBuffer none;
  EXPECT_EQ(LoadBitmapFile(unreadable, "D:\\setup_res\\a.bmp", none), BitmapStatus::Unreadable);
  EXPECT_EQ(LoadBitmapFile(unreadable, "D:\\setup_res\\b.bmp", none), BitmapStatus::Missing);
  EXPECT_EQ(none.header(), nullptr);
}

// A file that says it is larger than any picture; reading it is a fault.
class HugeFile : public ostrel::test::MemoryFiles {
 public:
  std::optional<ostrel::platform::FileAttributes> Attributes(const char*) override {
    // A picture is stored without its 14-byte file header, so the largest file allowed is
    // kMaxImageStorage + 14 bytes; this one is a byte over.
    return ostrel::platform::FileAttributes{false, false, kMaxImageStorage + 15};
  }
  bool ReadAll(const char*, std::vector<std::uint8_t>&) override {
    ADD_FAILURE() << "read in full";
    return false;
  }
};

TEST(BitmapFile, AFileLargerThanAnyPictureIsRefusedUnread) {
  HugeFile files;
  ImageBuffer image;
  // The size has to be checked from the attributes before ReadAll is called, or a huge file would
  // be brought into memory just to be refused.
  EXPECT_EQ(LoadBitmapFile(files, "D:\\setup_res\\huge.bmp", image), BitmapStatus::TooLarge);
  EXPECT_EQ(image.header(), nullptr);
}

TEST(BitmapFile, AFailedLoadIsLoggedWithItsReasonOnlyWhenTheLogIsOn) {
  ostrel::test::MemoryLog on(true);
  LogBitmapStatus(on, "D:\\setup_res\\a.bmp", BitmapStatus::Truncated);
  // A successful load adds no line even with the log on, so the one line expected below belongs to
  // the first call.
  LogBitmapStatus(on, "D:\\setup_res\\b.bmp", BitmapStatus::Loaded);
  EXPECT_EQ(on.Lines(), std::vector<std::string>{"picture \"D:\\setup_res\\a.bmp\": truncated"});
  ostrel::test::MemoryLog off;
  LogBitmapStatus(off, "D:\\setup_res\\a.bmp", BitmapStatus::Missing);
  EXPECT_TRUE(off.Lines().empty());
}

TEST(BitmapFile, EncodedFramesDecodeToTheSamePixels) {
  // Width 3 rows carry 3 bytes of padding in the frame (stride 12) and 3 in
  // the file; the file's padding is 0 whatever the frame holds there.
  ImageBuffer image = test::Filled(3, 2, Px{1, 2, 3});
  // Marking the top right and the bottom left corner makes a picture that comes back flipped or
  // mirrored differ from the original.
  test::Set(image, 2, 0, Px{7, 8, 9});
  test::Set(image, 0, 1, Px{200, 100, 50});
  const Bytes file = EncodeBitmap(FrameOf(image));
  // 54 bytes of headers and two rows of 12 make 78. The fields read below are the file size, the
  // pixel offset and the image size.
  ASSERT_EQ(file.size(), 54u + 2 * 12);
  EXPECT_EQ(ReadLe32(&file[2]), file.size());
  EXPECT_EQ(ReadLe32(&file[10]), 54u);
  EXPECT_EQ(ReadLe32(&file[34]), 24u);
  // A row has 9 colour bytes, so the tenth byte after the headers is the first of its padding.
  EXPECT_EQ(file[54 + 9], 0) << "padding";
  ImageBuffer decoded;
  ASSERT_EQ(DecodeBitmap(file, decoded), BitmapStatus::Loaded);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Get(decoded, x, y), Get(image, x, y)) << x << "," << y;
}

TEST(BitmapFile, EncodeRefusesFramesThatAreNone) {
  const std::vector<std::uint8_t> pixels(64, 0);
  EXPECT_TRUE(EncodeBitmap({nullptr, 2, 2, 8}).empty());
  EXPECT_TRUE(EncodeBitmap({pixels.data(), 0, 2, 8}).empty());
  EXPECT_TRUE(EncodeBitmap({pixels.data(), 2, 0, 8}).empty());
  EXPECT_TRUE(EncodeBitmap({pixels.data(), 4, 2, 8}).empty());               // stride shorter than a row
  // 60000 rows of 180000 bytes are 10.8 thousand million, more than the file's 32-bit size fields
  // can state. The frame must be refused before a pixel is read, as the buffer has just 64 bytes.
  EXPECT_TRUE(EncodeBitmap({pixels.data(), 60000, 60000, 180000}).empty());  // beyond 32 bits
  EXPECT_EQ(EncodeBitmap({pixels.data(), 2, 2, 8}).size(), 54u + 16);
  // The frame's rows lie 6 bytes apart without padding; the file still pads them to 8, hence the
  // same 16 pixel bytes.
  EXPECT_EQ(EncodeBitmap({pixels.data(), 2, 2, 6}).size(), 54u + 16) << "a stride of exactly a row";
}

// An icon: the picture's bitmap without its file header, its height
// doubled, then a bit a pixel of mask rows (1 transparent: below 128 in the
// mask), each padded to 4 bytes.
TEST(BitmapFile, IconsCarryThePictureAndItsMask) {
  ImageBuffer image = test::Filled(3, 2, Px{1, 2, 3});
  test::Set(image, 2, 0, Px{7, 8, 9});
  ImageBuffer mask = test::Filled(3, 2, Px{255, 255, 255});
  test::Set(mask, 1, 0, Px{127, 127, 127});
  test::Set(mask, 2, 1, Px{0, 0, 0});
  test::Set(mask, 0, 1, Px{128, 128, 128});  // just opaque
  const Bytes icon = EncodeIcon(FrameOf(image), FrameOf(mask));
  const Bytes bitmap = EncodeBitmap(FrameOf(image));
  const std::size_t colours = bitmap.size() - 14;
  // 22 bytes of icon headers, 64 of info header and pixels, and two mask rows of 4 bytes make 94.
  ASSERT_EQ(icon.size(), 22 + colours + 2 * 4);
  EXPECT_EQ((std::array<int, 4>{ReadLe16(&icon[2]), ReadLe16(&icon[4]), icon[6], icon[7]}),
            (std::array<int, 4>{1, 1, 3, 2}));
  EXPECT_EQ(ReadLe16(&icon[12]), 24);
  // The entry's size covers what follows the 22 header bytes, mask rows included: 94 - 22 = 72.
  EXPECT_EQ(ReadLe32(&icon[14]), icon.size() - 22);
  EXPECT_EQ(ReadLe32(&icon[18]), 22u);
  EXPECT_EQ(ReadLe32(&icon[22 + 8]), 4u) << "the height of picture and mask";
  // The colour rows must match the bitmap's byte for byte; they start 54 bytes into the file and
  // 22 + 40 = 62 bytes into the icon.
  EXPECT_TRUE(std::equal(bitmap.begin() + 54, bitmap.end(), icon.begin() + 22 + 40));
  // Pixel x has the bit 0x80 >> x. In the bottom row pixel 2 is 0 and sets 0x20, while 128 at
  // pixel 0 stays opaque; in the top row 127 at pixel 1 sets 0x40.
  const std::size_t bits = 22 + colours;
  // Bottom row first, as the picture's rows; a pixel's bit from the top bit down.
  EXPECT_EQ((std::array<int, 8>{icon[bits], icon[bits + 1], icon[bits + 2], icon[bits + 3], icon[bits + 4],
                                icon[bits + 5], icon[bits + 6], icon[bits + 7]}),
            (std::array<int, 8>{0x20, 0, 0, 0, 0x40, 0, 0, 0}));
}

TEST(BitmapFile, IconsAreAtMost256PixelsAndTheirMaskFits) {
  const ImageBuffer wide = test::Filled(256, 1, Px{0, 0, 0});
  const Bytes icon = EncodeIcon(FrameOf(wide), FrameOf(wide));
  ASSERT_FALSE(icon.empty());
  // The side is stored in one byte, which cannot hold 256; 0 is free to mean it because an empty
  // picture is refused. 257 would read back as 1, so it is refused as well.
  EXPECT_EQ(icon[6], 0) << "256 is written as 0";
  const ImageBuffer wider = test::Filled(257, 1, Px{0, 0, 0});
  EXPECT_TRUE(EncodeIcon(FrameOf(wider), FrameOf(wider)).empty());
  const ImageBuffer other = test::Filled(255, 1, Px{0, 0, 0});
  // A mask narrower than its picture is refused, since its rows would not cover the last column.
  EXPECT_TRUE(EncodeIcon(FrameOf(wide), FrameOf(other)).empty());
}

}  // namespace
}  // namespace ostrel::graphics
