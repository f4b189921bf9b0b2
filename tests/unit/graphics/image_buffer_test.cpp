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

TEST(ImageBuffer, CreateImageLaysOutRowsWithPadding) {
  struct Case {
    int width;
    int stride;
  };
  // Widths 1 to 4 give 1, 2, 3 and 0 bytes of padding.
  for (const Case c : {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}, Case{5, 16}, Case{640, 1920}}) {
    SCOPED_TRACE(c.width);
    ScopedImage image(CreateImage(c.width, 3));
    const BitmapInfoHeader& h = *image.Get().header;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, static_cast<std::uint32_t>(3 * c.stride));
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(ImageStride(image.Get()), c.stride);
    EXPECT_EQ(image.Get().size, static_cast<std::uint32_t>(40 + 3 * c.stride));
    EXPECT_EQ(image.Get().bits, reinterpret_cast<std::uint8_t*>(image.Get().header) + 40);
    // Bottom-up: the top row is the last in storage.
    EXPECT_EQ(PixelAt(image.Get(), 0, 0), image.Get().bits + 2 * c.stride);
    EXPECT_EQ(PixelAt(image.Get(), 1 % c.width, 2), image.Get().bits + 3 * (1 % c.width));
  }
}

TEST(ImageBuffer, CreateImageRefusesSizesItCannotHold) {
  for (auto [w, h] : {std::pair{-1, 1}, {1, -1}, {0x7FFFFFFF, 0x7FFFFFFF}, {1 << 20, 1 << 20}, {1 << 25, 1}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    ImageBuffer image = CreateImage(w, h);
    EXPECT_EQ(image.header, nullptr);
    EXPECT_EQ(image.bits, nullptr);
  }
  // 0 x 0 is a real, empty picture (the renderer uses one as a stand-in).
  ScopedImage empty(CreateImage(0, 0));
  ASSERT_NE(empty.Get().header, nullptr);
  EXPECT_EQ(empty.Get().header->biSizeImage, 0u);
}

TEST(ImageBuffer, FreeImageClearsTheRecordAndIgnoresAnEmptyOne) {
  ImageBuffer image = CreateImage(2, 2);
  FreeImage(image);
  EXPECT_EQ(image.header, nullptr);
  EXPECT_EQ(image.bits, nullptr);
  FreeImage(image);
}

TEST(ImageBuffer, CopyImagePixelsCopiesTheWholePicture) {
  ScopedImage a(Filled(3, 2, Px{1, 2, 3}));
  ScopedImage b(Filled(3, 2, Px{9, 9, 9}));
  Set(a.Get(), 2, 1, Px{7, 8, 9});
  CopyImagePixels(b.Get(), a.Get());
  EXPECT_TRUE(test::SameBytes(a.Get(), b.Get()));
}

TEST(ImageBuffer, PresentImageHandsOverTheFrame) {
  ostrel::test::FakeWindow window;
  ScopedImage image(Filled(5, 2, Px{1, 2, 3}));
  PresentImage(window, image.Get());
  const auto frames = window.Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].width, 5);
  EXPECT_EQ(frames[0].height, 2);
  EXPECT_EQ(frames[0].stride, 16);
  EXPECT_EQ(frames[0].pixels[0], 1);
  EXPECT_EQ(frames[0].pixels[2], 3);
}

TEST(GrayPlane, MakeGrayPlaneStoresBrightnessRowByRowWithoutPadding) {
  // Width 3: one byte of padding per row that must be skipped.
  ScopedImage image(Filled(3, 2, Px{0, 0, 0}));
  Set(image.Get(), 0, 0, Px{255, 255, 255});
  Set(image.Get(), 1, 0, Px{1, 1, 2});      // 4 / 3 = 1
  Set(image.Get(), 2, 0, Px{255, 0, 0});    // 85
  Set(image.Get(), 0, 1, Px{10, 20, 31});   // 61 / 3 = 20
  Set(image.Get(), 2, 1, Px{254, 255, 255});  // 764 / 3 = 254
  GrayPlane* plane = nullptr;
  EXPECT_EQ(MakeGrayPlane(image.Get(), plane), 3u * 2 + 9);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->width, 3);
  EXPECT_EQ(plane->height, 2);
  // Bottom row first, like the picture: value (x, y) at 8 + (H - 1 - y) * W + x.
  const std::uint8_t* raw = reinterpret_cast<const std::uint8_t*>(plane);
  const std::uint8_t expected[6] = {20, 0, 254, 255, 1, 85};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(raw[8 + i], expected[i]) << i;
  EXPECT_EQ(plane->Row(0)[2], 85);
  FreeGrayPlane(plane);
  EXPECT_EQ(plane, nullptr);
}

TEST(GrayPlane, FillInvertAndClone) {
  GrayPlane* plane = nullptr;
  MakeFilledGrayPlane(4, 3, 200, plane);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(GrayPlaneBytes(*plane), 4u * 3 + 9);
  for (std::size_t i = 0; i < plane->Count(); ++i) ASSERT_EQ(plane->Values()[i], 200);
  plane->Values()[5] = 0;
  InvertGrayPlane(*plane);
  EXPECT_EQ(plane->Values()[0], 55);
  EXPECT_EQ(plane->Values()[5], 255);
  GrayPlanePtr copy(CloneGrayPlane(plane));
  FillGrayPlane(*plane, 7);
  EXPECT_EQ(copy->Values()[5], 255);
  EXPECT_EQ(plane->Values()[5], 7);
  FreeGrayPlane(plane);

  GrayPlane* refused = plane;
  MakeFilledGrayPlane(-1, 3, 0, refused);
  EXPECT_EQ(refused, nullptr);
  ImageBuffer none;
  EXPECT_EQ(MakeGrayPlane(none, refused), 0u);
  EXPECT_EQ(refused, nullptr);
}

}  // namespace
}  // namespace ostrel::graphics
