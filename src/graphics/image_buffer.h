// Pictures and gray planes: the two pixel containers every drawing step uses.
//
// An ImageBuffer is a 24-bit device-independent picture stored bottom-up,
// blue-green-red, rows padded to 4 bytes, with its 40-byte header in front of
// the pixels in one allocation. It owns that allocation: it can be moved but
// not copied, so a picture has exactly one holder at any time, and the holder
// frees it when it is replaced or goes away. Handing a picture over is an
// explicit std::move; the pixel operations take references and work on the
// raw row pointers. A GrayPlane holds one byte per pixel (opacity, blend
// weights, wipe orders, text coverage) in the same orientation, with its width
// and height in front, also as one allocation, owned through a GrayPlanePtr.
//
// Creation is checked: a size that is negative or too large to address is
// refused (no picture, null plane) instead of wrapping around.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace ostrel::platform {
class Window;
struct FrameView;
}  // namespace ostrel::platform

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

// The largest picture we agree to hold: pixel bytes and each side. Window-size
// pictures and long frame strips are far below it; anything above it comes
// from a broken header.
inline constexpr std::int64_t kMaxImageBytes = std::int64_t{1} << 30;
inline constexpr std::int64_t kMaxImageSide = std::int64_t{1} << 24;

// Bytes of one 24-bit row: three per pixel, padded to a multiple of 4 (the
// padding of a 24-bit row is exactly width mod 4 bytes).
constexpr std::int64_t RowStride(std::int64_t width) { return 3 * width + (width & 3); }

// Whether a width x height picture or plane may be made at all: no side
// negative or above kMaxImageSide, stride * height within kMaxImageBytes
// (computed in 64 bits, where it cannot overflow for such sides).
constexpr bool ImageSizeAllowed(std::int64_t width, std::int64_t height) {
  if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide) return false;
  return RowStride(width) * height <= kMaxImageBytes;
}

// The largest allocation of a picture: the largest pixel block, a header
// larger than the usual one and a little more that a file may carry.
inline constexpr std::size_t kMaxImageStorage = static_cast<std::size_t>(kMaxImageBytes) + 0x10000 + 40;

class ImageBuffer {
 public:
  ImageBuffer() = default;  // no picture
  ImageBuffer(ImageBuffer&& other) noexcept
      : header_(std::exchange(other.header_, nullptr)),
        bits_(std::exchange(other.bits_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  // Frees the picture held before and takes other's; other is left without one.
  ImageBuffer& operator=(ImageBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      header_ = std::exchange(other.header_, nullptr);
      bits_ = std::exchange(other.bits_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ImageBuffer(const ImageBuffer&) = delete;
  ImageBuffer& operator=(const ImageBuffer&) = delete;
  ~ImageBuffer() { Release(); }

  // A new allocation of size bytes with a zeroed header at its front and the
  // pixels starting pixelOffset bytes in; no picture when the size is above
  // kMaxImageStorage, leaves no room for the header or memory runs out. For
  // the makers of pictures, CreateImage and the file loader.
  static ImageBuffer Allocate(std::size_t size, std::size_t pixelOffset);

  // The fields of the record: the header (null: no picture), the first pixel
  // byte (the bottom row) and the bytes held by the allocation.
  BitmapInfoHeader* header() { return header_; }
  const BitmapInfoHeader* header() const { return header_; }
  std::uint8_t* bits() { return bits_; }
  const std::uint8_t* bits() const { return bits_; }
  std::uint32_t size() const { return size_; }
  // The whole allocation, the header's bytes first.
  std::uint8_t* Storage() { return reinterpret_cast<std::uint8_t*>(header_); }

 private:
  void Release();

  BitmapInfoHeader* header_ = nullptr;
  std::uint8_t* bits_ = nullptr;
  std::uint32_t size_ = 0;
};

inline std::int32_t ImageWidth(const ImageBuffer& image) {
  assert(image.header() != nullptr && "a picture's size asked of a record without one");
  return image.header()->biWidth;
}
inline std::int32_t ImageHeight(const ImageBuffer& image) {
  assert(image.header() != nullptr && "a picture's size asked of a record without one");
  return image.header()->biHeight;
}
inline std::ptrdiff_t ImageStride(const ImageBuffer& image) {
  return static_cast<std::ptrdiff_t>(RowStride(ImageWidth(image)));
}
// Pixel (x, y), y counted from the top.
inline std::uint8_t* PixelAt(ImageBuffer& image, std::int32_t x, std::int32_t y) {
  return image.bits() + (ImageHeight(image) - 1 - y) * ImageStride(image) + 3 * std::ptrdiff_t{x};
}
inline const std::uint8_t* PixelAt(const ImageBuffer& image, std::int32_t x, std::int32_t y) {
  return image.bits() + (ImageHeight(image) - 1 - y) * ImageStride(image) + 3 * std::ptrdiff_t{x};
}

// A new width x height picture with undefined pixels; 0 x 0 is a real (empty)
// picture. Refused (null header) for a negative or oversized size, one whose
// stride * height would not fit, or when memory runs out.
ImageBuffer CreateImage(std::int32_t width, std::int32_t height);

// Frees the allocation and leaves header and bits null; nothing happens for
// a record without a picture.
void FreeImage(ImageBuffer& image);

// Copies the destination's biSizeImage pixel bytes from source (never more
// than the source holds).
void CopyImagePixels(ImageBuffer& destination, const ImageBuffer& source);

// The picture as a frame: its pixels, size and row stride.
platform::FrameView FrameOf(const ImageBuffer& image);
// Hands the whole picture to the window, its top-left corner at (0, 0).
void PresentImage(platform::Window& window, const ImageBuffer& image);

// ------------------------------------------------------------ gray plane ---

// Followed in the same allocation by width * height values (bottom row first,
// rows without padding) and one spare byte.
struct GrayPlane {
  std::int32_t width;
  std::int32_t height;

  std::uint8_t* Values() { return reinterpret_cast<std::uint8_t*>(this) + kValuesOffset; }
  const std::uint8_t* Values() const { return reinterpret_cast<const std::uint8_t*>(this) + kValuesOffset; }
  // The values of row y, y counted from the top.
  std::uint8_t* Row(std::int32_t y) { return Values() + static_cast<std::ptrdiff_t>(height - 1 - y) * width; }
  const std::uint8_t* Row(std::int32_t y) const {
    return Values() + static_cast<std::ptrdiff_t>(height - 1 - y) * width;
  }
  std::size_t Count() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }

  static constexpr std::size_t kValuesOffset = 8;
};
static_assert(sizeof(GrayPlane) == GrayPlane::kValuesOffset);

// Bytes of a plane's allocation: width * height + 9.
inline std::size_t GrayPlaneBytes(const GrayPlane& plane) { return plane.Count() + 9; }

// Owns a plane: planes are freed as a whole, by their holder.
struct GrayPlaneDeleter {
  void operator()(GrayPlane* plane) const;
};
using GrayPlanePtr = std::unique_ptr<GrayPlane, GrayPlaneDeleter>;

// A plane of the picture's size holding each pixel's brightness,
// (blue + green + red) / 3. Returns the allocation size width * height + 9,
// or 0 (out null) when the picture is missing or the plane is refused.
std::size_t MakeGrayPlane(const ImageBuffer& source, GrayPlanePtr& out);

// A width x height plane with every value set to value; out null when the
// size is refused.
void MakeFilledGrayPlane(std::int32_t width, std::int32_t height, std::uint8_t value, GrayPlanePtr& out);

void FillGrayPlane(GrayPlane& plane, std::uint8_t value);
// Replaces every value v by 255 - v.
void InvertGrayPlane(GrayPlane& plane);

// A separate copy of a plane (null when plane is null or memory runs out).
GrayPlanePtr CloneGrayPlane(const GrayPlane* plane);

}  // namespace ostrel::graphics
