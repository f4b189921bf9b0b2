// BMP files as a disc may hold them: any bytes go to the decoder. A picture
// it accepts must be one the pixel operations can work on: a header that
// matches the allocation, and every pixel readable.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/byte_order.h"
#include "fuzz_check.h"

#include "graphics/bitmap_file.h"
#include "graphics/image_buffer.h"

using namespace ostrel;
using namespace ostrel::graphics;

// A run-length picture of a few bytes may stand for one of a gigabyte, which
// the decoder rightly makes; the fuzzer spends its time on smaller ones.
bool LargeRunLength(const std::uint8_t* data, std::size_t size) {
  if (size < 34 || ReadLe32(data + 14) < 40) return false;
  const std::uint32_t compression = ReadLe32(data + 30);
  const std::int64_t width = static_cast<std::int32_t>(ReadLe32(data + 18));
  const std::int64_t height = static_cast<std::int32_t>(ReadLe32(data + 22));
  return (compression == 1 || compression == 2) && width * (height < 0 ? -height : height) > (1 << 16);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (LargeRunLength(data, size)) return 0;
  ImageBuffer image;
  const BitmapStatus status = DecodeBitmap(std::span<const std::uint8_t>(data, size), image);
  FUZZ_REQUIRE((status == BitmapStatus::Loaded) == (image.header() != nullptr));
  if (status != BitmapStatus::Loaded) return 0;

  const BitmapInfoHeader& h = *image.header();
  FUZZ_REQUIRE(h.biWidth >= 0 && h.biHeight >= 0 && ImageSizeAllowed(h.biWidth, h.biHeight));
  const std::int64_t pixelBytes = RowStride(h.biWidth) * h.biHeight;
  FUZZ_REQUIRE(h.biSizeImage == pixelBytes);
  FUZZ_REQUIRE(image.bits() >= image.Storage() + sizeof(BitmapInfoHeader));
  FUZZ_REQUIRE(image.bits() + pixelBytes <= image.Storage() + image.size());

  // Every pixel byte is read, so the sanitizer sees a picture that is
  // smaller than its header says; the brightness plane reads them the way
  // the layer opcodes do.
  unsigned sum = 0;
  for (std::int64_t i = 0; i < pixelBytes; ++i) sum += image.bits()[i];
  GrayPlanePtr plane;
  FUZZ_REQUIRE(MakeGrayPlane(image, plane) == static_cast<std::size_t>(h.biWidth) * h.biHeight + 9);
  return static_cast<int>(sum & 0);
}
