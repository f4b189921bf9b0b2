/*
 * Checks how a picture and its gray plane are laid out in memory, which sizes are refused, and who
 * owns the storage after a move, a free or a failed call. Each test builds its own pictures and
 * shares no state with the others. Pictures come from CreateImage or the Filled helper, some are
 * changed through Set, and results are read back as header fields, raw bytes or addresses. Rows
 * are stored bottom first in both forms, but only the picture pads them to 4 bytes, so expected
 * offsets differ between the two.
 */
#include "graphics/image_buffer.h"

#include <gtest/gtest.h>

#include "graphics/pixel_ops.h"
#include "support/fakes.h"
#include "unit/graphics/image_test_util.h"

namespace ostrel::graphics {
namespace {

using test::Filled;
using test::Get;
using test::Px;
using test::Set;

// A row is three bytes a pixel rounded up to a multiple of 4: width 5 needs 15 bytes and gets 16,
// so three rows take 48 and the whole storage 88 with the header.
TEST(ImageBuffer, CreateImageLaysOutRowsWithPadding) {
  struct Case {
    int width;
    int stride;
  };
  // Widths 1 to 4 give 1, 2, 3 and 0 bytes of padding.
  for (const Case c : {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}, Case{5, 16}, Case{640, 1920}}) {
    SCOPED_TRACE(c.width);
    ImageBuffer image(CreateImage(c.width, 3));
    const BitmapInfoHeader& h = *image.header();
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, static_cast<std::uint32_t>(3 * c.stride));
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(ImageStride(image), c.stride);
    EXPECT_EQ(image.size(), static_cast<std::uint32_t>(40 + 3 * c.stride));
    EXPECT_EQ(image.bits(), reinterpret_cast<std::uint8_t*>(image.header()) + 40);
    // Bottom-up: the top row is the last in storage.
    EXPECT_EQ(PixelAt(image, 0, 0), image.bits() + 2 * c.stride);
    // The remainder keeps x inside the picture: it is 0 for width 1 and 1 for the wider ones. Row
    // 2 is the bottom of three, so it starts the storage.
    EXPECT_EQ(PixelAt(image, 1 % c.width, 2), image.bits() + 3 * (1 % c.width));
  }
}

TEST(ImageBuffer, CreateImageRefusesSizesItCannotHold) {
  // Each pair fails differently: a negative side, a product far beyond 32 bits, sides within the
  // limit whose pixels are too many, and one side too long although its pixels take only about 100
  // MB.
  for (auto [w, h] :
       {std::pair{-1, 1}, {1, -1}, {0x7FFFFFFF, 0x7FFFFFFF}, {1 << 20, 1 << 20}, {1 << 25, 1}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    ImageBuffer image = CreateImage(w, h);
    EXPECT_EQ(image.header(), nullptr);
    EXPECT_EQ(image.bits(), nullptr);
  }
  // The limits themselves: 21 pixels give a 64-byte row, so 2^24 such rows
  // are exactly the largest pixel block.
  EXPECT_TRUE(ImageSizeAllowed(21, kMaxImageSide));
  // 22 pixels need 66 bytes, padded to 68, which passes the pixel limit at this height.
  EXPECT_FALSE(ImageSizeAllowed(22, kMaxImageSide));
  // Rows of 4 bytes stay far below the pixel limit here, so only the side limit can refuse this.
  EXPECT_FALSE(ImageSizeAllowed(1, kMaxImageSide + 1));
  EXPECT_TRUE(ImageSizeAllowed(kMaxImageSide, 1));
  EXPECT_FALSE(ImageSizeAllowed(kMaxImageSide + 1, 1));
  // 0 x 0 is a real, empty picture (the renderer uses one as a stand-in).
  ImageBuffer empty(CreateImage(0, 0));
  ASSERT_NE(empty.header(), nullptr);
  EXPECT_EQ(empty.header()->biSizeImage, 0u);
}

TEST(ImageBuffer, FreeImageClearsTheRecordAndIgnoresAnEmptyOne) {
  ImageBuffer image = CreateImage(2, 2);
  FreeImage(image);
  EXPECT_EQ(image.header(), nullptr);
  EXPECT_EQ(image.bits(), nullptr);
  FreeImage(image);
}

TEST(ImageBuffer, AMoveHandsThePictureOverAndFreesWhatTheTargetHeld) {
  ImageBuffer a = CreateImage(3, 1);
  const BitmapInfoHeader* const picture = a.header();
  ImageBuffer b = std::move(a);
  EXPECT_EQ(b.header(), picture);
  EXPECT_EQ(a.header(), nullptr);
  EXPECT_EQ(a.bits(), nullptr);
  EXPECT_EQ(a.size(), 0u);
  // The sanitizers see the 2 x 2 picture leak if the assignment keeps it.
  ImageBuffer c = CreateImage(2, 2);
  c = std::move(b);
  EXPECT_EQ(c.header(), picture);
  EXPECT_EQ(ImageWidth(c), 3);
  // The alias makes source and target one object; an assignment that frees its target before
  // taking the source would lose the picture.
  ImageBuffer& same = c;
  c = std::move(same);
  EXPECT_EQ(c.header(), picture) << "a move onto itself keeps the picture";
}

TEST(ImageBuffer, AllocateRefusesStorageWithoutRoomForTheHeader) {
  // The first argument is the size of the whole storage, the second the offset of the pixels in
  // it.
  EXPECT_EQ(ImageBuffer::Allocate(39, 40).header(), nullptr);
  EXPECT_EQ(ImageBuffer::Allocate(40, 39).header(), nullptr) << "pixels inside the header";
  EXPECT_EQ(ImageBuffer::Allocate(40, 41).header(), nullptr) << "pixels beyond the allocation";
  EXPECT_EQ(ImageBuffer::Allocate(kMaxImageStorage + 1, 40).header(), nullptr);
  ImageBuffer headerOnly = ImageBuffer::Allocate(40, 40);
  ASSERT_NE(headerOnly.header(), nullptr);
  // With no pixel bytes, bits() points just past the storage and must not be read through.
  EXPECT_EQ(headerOnly.bits(), headerOnly.Storage() + 40);
  EXPECT_EQ(headerOnly.size(), 40u);
  EXPECT_EQ(headerOnly.header()->biWidth, 0) << "the header starts zeroed";
}

TEST(ImageBuffer, CopyImagePixelsCopiesTheWholePicture) {
  ImageBuffer a(Filled(3, 2, Px{1, 2, 3}));
  ImageBuffer b(Filled(3, 2, Px{9, 9, 9}));
  // One pixel unlike the rest makes a copy that misplaces rows or columns show up.
  Set(a, 2, 1, Px{7, 8, 9});
  CopyImagePixels(b, a);
  EXPECT_TRUE(test::SameBytes(a, b));
}

TEST(ImageBuffer, PresentImageHandsOverTheFrame) {
  ostrel::test::FakeWindow window;
  ImageBuffer image(Filled(5, 2, Px{1, 2, 3}));
  PresentImage(window, image);
  const auto frames = window.Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].width, 5);
  EXPECT_EQ(frames[0].height, 2);
  EXPECT_EQ(frames[0].stride, 16);
  // Bytes run blue, green, red, so offset 0 holds the 1 and offset 2 the 3.
  EXPECT_EQ(frames[0].pixels[0], 1);
  EXPECT_EQ(frames[0].pixels[2], 3);
}

TEST(GrayPlane, MakeGrayPlaneStoresBrightnessRowByRowWithoutPadding) {
  // Width 3: one byte of padding per row that must be skipped.
  ImageBuffer image(Filled(3, 2, Px{0, 0, 0}));
  Set(image, 0, 0, Px{255, 255, 255});
  Set(image, 1, 0, Px{1, 1, 2});        // 4 / 3 = 1
  Set(image, 2, 0, Px{255, 0, 0});      // 85
  Set(image, 0, 1, Px{10, 20, 31});     // 61 / 3 = 20
  Set(image, 2, 1, Px{254, 255, 255});  // 764 / 3 = 254
  GrayPlanePtr plane;
  // The result is a byte count, here 15; the values themselves begin at byte 8.
  EXPECT_EQ(MakeGrayPlane(image, plane), 3u * 2 + 9);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->width, 3);
  EXPECT_EQ(plane->height, 2);
  // Bottom row first, like the picture: value (x, y) at 8 + (H - 1 - y) * W + x.
  const std::uint8_t* raw = reinterpret_cast<const std::uint8_t*>(plane.get());
  // Pixel (1, 1) was left black, hence the 0. Pixel (2, 0) lands at 8 + 1 * 3 + 2 = 13, which is
  // index 5 here.
  const std::uint8_t expected[6] = {20, 0, 254, 255, 1, 85};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(raw[8 + i], expected[i]) << i;
  EXPECT_EQ(plane->Row(0)[2], 85);
}

TEST(GrayPlane, FillInvertAndClone) {
  GrayPlanePtr plane;
  MakeFilledGrayPlane(4, 3, 200, plane);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(GrayPlaneBytes(*plane), 4u * 3 + 9);
  for (std::size_t i = 0; i < plane->Count(); ++i) ASSERT_EQ(plane->Values()[i], 200);
  // A second value shows that inversion works per byte: 200 becomes 55 and 0 becomes 255.
  plane->Values()[5] = 0;
  InvertGrayPlane(*plane);
  EXPECT_EQ(plane->Values()[0], 55);
  EXPECT_EQ(plane->Values()[5], 255);
  GrayPlanePtr copy = CloneGrayPlane(plane.get());
  // Filling the original after cloning proves that the copy has storage of its own.
  FillGrayPlane(*plane, 7);
  EXPECT_EQ(copy->Values()[5], 255);
  EXPECT_EQ(plane->Values()[5], 7);
  EXPECT_EQ(CloneGrayPlane(nullptr), nullptr);

  // The target starts out holding a plane, so the null below shows that a refused size also drops
  // the old plane.
  GrayPlanePtr refused = std::move(plane);
  MakeFilledGrayPlane(-1, 3, 0, refused);
  EXPECT_EQ(refused, nullptr);
  ImageBuffer none;
  // Gives the target a plane again, so that the next null comes from MakeGrayPlane and not from
  // the refusal above.
  MakeFilledGrayPlane(1, 1, 0, refused);
  EXPECT_EQ(MakeGrayPlane(none, refused), 0u);
  EXPECT_EQ(refused, nullptr);
}

}  // namespace
}  // namespace ostrel::graphics
