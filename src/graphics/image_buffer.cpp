/*
 * Makes, frees, copies and presents pictures, and builds and alters the gray planes taken from
 * them. Picture and plane alike are one raw block from the nothrow operator new, with their header
 * constructed at its front, so a lack of memory comes back as a null header or plane. CreateImage
 * and AllocatePlane check the sides before computing a byte count. The pixel operations then take
 * their loop and copy lengths from the stored header fields.
 */
#include "graphics/image_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace ostrel::graphics {

namespace {

GrayPlanePtr AllocatePlane(std::int32_t width, std::int32_t height) {
  if (!ImageSizeAllowed(width, height)) return nullptr;
  // The 9 is the 8 bytes of width and height plus the spare byte: a 5 x 3 plane takes 24 bytes,
  // values at 8 to 22, the spare at 23.
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) + 9;
  void* storage = ::operator new(bytes, std::nothrow);
  if (storage == nullptr) return nullptr;
  GrayPlanePtr plane(new (storage) GrayPlane{width, height});
  plane->Values()[plane->Count()] = 0;  // the spare byte
  return plane;
}

}  // namespace

ImageBuffer ImageBuffer::Allocate(std::size_t size, std::size_t pixelOffset) {
  ImageBuffer image;
  // An offset equal to the size passes: CreateImage(0, 0) asks for 40 and 40. The upper limit also
  // keeps the size within the 32-bit size_.
  if (size < sizeof(BitmapInfoHeader) || size > kMaxImageStorage || pixelOffset < sizeof(BitmapInfoHeader) ||
      pixelOffset > size) {
    return image;
  }
  auto* storage = static_cast<std::uint8_t*>(::operator new(size, std::nothrow));
  if (storage == nullptr) return image;
  image.header_ = new (storage) BitmapInfoHeader{};
  image.bits_ = storage + pixelOffset;
  image.size_ = static_cast<std::uint32_t>(size);
  return image;
}

// Frees through header_, the address operator new returned; bits_ points inside the same block.
void ImageBuffer::Release() {
  if (header_ == nullptr) return;
  ::operator delete(static_cast<void*>(header_));
  header_ = nullptr;
  bits_ = nullptr;
  size_ = 0;
}

ImageBuffer CreateImage(std::int32_t width, std::int32_t height) {
  if (!ImageSizeAllowed(width, height)) return ImageBuffer{};
  // Width 5 and height 3 give rows of 16 bytes, 48 pixel bytes and a block of 88.
  const std::int64_t pixelBytes = RowStride(width) * height;
  constexpr std::size_t kHeader = sizeof(BitmapInfoHeader);
  ImageBuffer image = ImageBuffer::Allocate(static_cast<std::size_t>(pixelBytes) + kHeader, kHeader);
  BitmapInfoHeader* header = image.header();
  if (header == nullptr) return image;
  header->biSize = sizeof(BitmapInfoHeader);
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biCompression = 0;
  header->biSizeImage = static_cast<std::uint32_t>(pixelBytes);
  return image;
}

void FreeImage(ImageBuffer& image) { image = ImageBuffer{}; }

void CopyImagePixels(ImageBuffer& destination, const ImageBuffer& source) {
  // Both must hold pictures. Bytes are copied without regard to width, so rows line up only when
  // the strides match.
  const std::uint32_t bytes = std::min(destination.header()->biSizeImage, source.header()->biSizeImage);
  std::memmove(destination.bits(), source.bits(), bytes);
}

// The view borrows the pixels, so the picture must outlive it.
platform::FrameView FrameOf(const ImageBuffer& image) {
  platform::FrameView frame;
  frame.pixels = image.bits();
  frame.width = ImageWidth(image);
  frame.height = ImageHeight(image);
  frame.stride = static_cast<int>(ImageStride(image));
  return frame;
}

void PresentImage(platform::Window& window, const ImageBuffer& image) { window.Present(FrameOf(image)); }

std::size_t MakeGrayPlane(const ImageBuffer& source, GrayPlanePtr& out) {
  out = nullptr;
  if (source.header() == nullptr) return 0;
  const std::int32_t width = ImageWidth(source);
  const std::int32_t height = ImageHeight(source);
  GrayPlanePtr plane = AllocatePlane(width, height);
  if (plane == nullptr) return 0;
  const std::ptrdiff_t stride = ImageStride(source);
  const std::uint8_t* row = source.bits();
  std::uint8_t* value = plane->Values();
  // Storage order on both sides: the plane's rows follow the picture's, the
  // picture's row padding is skipped.
  for (std::int32_t r = 0; r < height; ++r, row += stride) {
    const std::uint8_t* p = row;
    // The sum is an int and cannot wrap: 10, 20 and 40 give 70 / 3 = 23.
    for (std::int32_t x = 0; x < width; ++x, p += 3) {
      *value++ = static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 3);
    }
  }
  out = std::move(plane);
  return GrayPlaneBytes(*out);
}

void MakeFilledGrayPlane(std::int32_t width, std::int32_t height, std::uint8_t value, GrayPlanePtr& out) {
  // The old plane is freed only after the new allocation was tried.
  out = AllocatePlane(width, height);
  if (out != nullptr) FillGrayPlane(*out, value);
}
void FillGrayPlane(GrayPlane& plane, std::uint8_t value) {
  std::memset(plane.Values(), value, plane.Count());
}

void InvertGrayPlane(GrayPlane& plane) {
  std::uint8_t* value = plane.Values();
  const std::size_t count = plane.Count();
  for (std::size_t i = 0; i < count; ++i) value[i] = static_cast<std::uint8_t>(255 - value[i]);
}

GrayPlanePtr CloneGrayPlane(const GrayPlane* plane) {
  if (plane == nullptr) return nullptr;
  GrayPlanePtr copy = AllocatePlane(plane->width, plane->height);
  // Count leaves out the spare byte, which AllocatePlane has already zeroed.
  if (copy != nullptr) std::memcpy(copy->Values(), plane->Values(), plane->Count());
  return copy;
}

// Mirrors the placement new in AllocatePlane: destructor first, then the raw block.
void GrayPlaneDeleter::operator()(GrayPlane* plane) const {
  plane->~GrayPlane();
  ::operator delete(static_cast<void*>(plane));
}

}  // namespace ostrel::graphics
