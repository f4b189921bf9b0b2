// Pictures and gray planes: the two pixel containers every drawing step uses.
//
// An ImageBuffer is a 24-bit device-independent picture stored bottom-up,
// blue-green-red, rows padded to 4 bytes, with its 40-byte header in front of
// the pixels in one allocation. The record is a plain value: the layer table
// keeps copies of it, copying it never copies pixels, and whoever owns it
// frees it with FreeImage. A GrayPlane holds one byte per pixel (opacity,
// blend weights, wipe orders, text coverage) in the same orientation, with
// its width and height in front, also as one allocation.
//
// Creation is checked: a size that is negative or too large to address is
// refused (null header, null plane) instead of wrapping around.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ostrel::platform {
class Window;
}

namespace ostrel::graphics {

// The standard 40-byte picture header. The pixel operations read biWidth,
// biHeight and biSizeImage only.
struct BitmapInfoHeader {
  std::uint32_t biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  std::uint32_t biCompression;
  std::uint32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "the header has the file's layout");

// Left, top, right, bottom in a picture's top-down coordinates; right and
// bottom are exclusive.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct ImageBuffer {
  BitmapInfoHeader* header = nullptr;  // null: no picture
  std::uint8_t* bits = nullptr;        // the first pixel byte (the bottom row)
  std::uint32_t size = 0;              // bytes held by the allocation
};

// The largest picture we agree to hold: pixel bytes and each side. Window-size
// pictures and long frame strips are far below it; anything above it comes
// from a broken header.
inline constexpr std::int64_t kMaxImageBytes = std::int64_t{1} << 30;
inline constexpr std::int64_t kMaxImageSide = std::int64_t{1} << 24;

// Bytes of one 24-bit row: three per pixel, padded to a multiple of 4 (the
// padding of a 24-bit row is exactly width mod 4 bytes).
constexpr std::int64_t RowStride(std::int64_t width) { return 3 * width + (width & 3); }

inline std::int32_t ImageWidth(const ImageBuffer& image) { return image.header->biWidth; }
inline std::int32_t ImageHeight(const ImageBuffer& image) { return image.header->biHeight; }
inline std::ptrdiff_t ImageStride(const ImageBuffer& image) {
  return static_cast<std::ptrdiff_t>(RowStride(image.header->biWidth));
}
// Pixel (x, y), y counted from the top.
inline std::uint8_t* PixelAt(const ImageBuffer& image, std::int32_t x, std::int32_t y) {
  return image.bits + (ImageHeight(image) - 1 - y) * ImageStride(image) + 3 * std::ptrdiff_t{x};
}

// A new width x height picture with undefined pixels; 0 x 0 is a real (empty)
// picture. Refused (null header) for a negative or oversized size.
ImageBuffer CreateImage(std::int32_t width, std::int32_t height);

// Frees the allocation and leaves header and bits null; nothing happens for
// a record without a picture.
void FreeImage(ImageBuffer& image);

// Copies the destination's biSizeImage pixel bytes from source (never more
// than the source holds).
void CopyImagePixels(ImageBuffer& destination, const ImageBuffer& source);

// Hands the whole picture to the window, its top-left corner at (0, 0).
void PresentImage(platform::Window& window, const ImageBuffer& image);

// Storage for pictures: CreateImage and the file loader allocate with it so
// that FreeImage can release either. Returns null when size is refused.
std::uint8_t* AllocateImageStorage(std::size_t size);

// ------------------------------------------------------------ gray plane ---

// Followed in the same allocation by width * height values (bottom row first,
// rows without padding) and one spare byte.
struct GrayPlane {
  std::int32_t width;
  std::int32_t height;

  std::uint8_t* Values() { return reinterpret_cast<std::uint8_t*>(this) + kValuesOffset; }
  const std::uint8_t* Values() const {
    return reinterpret_cast<const std::uint8_t*>(this) + kValuesOffset;
  }
  // The values of row y, y counted from the top.
  std::uint8_t* Row(std::int32_t y) {
    return Values() + static_cast<std::ptrdiff_t>(height - 1 - y) * width;
  }
  const std::uint8_t* Row(std::int32_t y) const {
    return Values() + static_cast<std::ptrdiff_t>(height - 1 - y) * width;
  }
  std::size_t Count() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }

  static constexpr std::size_t kValuesOffset = 8;
};
static_assert(sizeof(GrayPlane) == GrayPlane::kValuesOffset);

// Bytes of a plane's allocation: width * height + 9.
inline std::size_t GrayPlaneBytes(const GrayPlane& plane) { return plane.Count() + 9; }

// A plane of the picture's size holding each pixel's brightness,
// (blue + green + red) / 3. Returns the allocation size width * height + 9,
// or 0 (out null) when the picture is missing or the plane is refused.
std::size_t MakeGrayPlane(const ImageBuffer& source, GrayPlane*& out);

// A width x height plane with every value set to value; out null when the
// size is refused.
void MakeFilledGrayPlane(std::int32_t width, std::int32_t height, std::uint8_t value, GrayPlane*& out);

void FillGrayPlane(GrayPlane& plane, std::uint8_t value);
// Replaces every value v by 255 - v.
void InvertGrayPlane(GrayPlane& plane);

// A separate copy of a plane (null when plane is null).
GrayPlane* CloneGrayPlane(const GrayPlane* plane);
// Frees the plane and sets the pointer to null; a null pointer is left alone.
void FreeGrayPlane(GrayPlane*& plane);

// For temporaries that must not leak on an early return.
struct GrayPlaneDeleter {
  void operator()(GrayPlane* plane) const { FreeGrayPlane(plane); }
};
using GrayPlanePtr = std::unique_ptr<GrayPlane, GrayPlaneDeleter>;

class ScopedImage {
 public:
  ScopedImage() = default;
  explicit ScopedImage(ImageBuffer image) : image_(image) {}
  ScopedImage(const ScopedImage&) = delete;
  ScopedImage& operator=(const ScopedImage&) = delete;
  ~ScopedImage() { FreeImage(image_); }

  ImageBuffer& Get() { return image_; }
  const ImageBuffer& Get() const { return image_; }
  // Hands the picture over; this holder then owns nothing.
  ImageBuffer Release() {
    ImageBuffer image = image_;
    image_ = ImageBuffer{};
    return image;
  }

 private:
  ImageBuffer image_;
};

}  // namespace ostrel::graphics
