#include "graphics/image_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace ostrel::graphics {

namespace {

// Whether a width x height picture or plane may be made at all.
bool SizeAllowed(std::int64_t width, std::int64_t height) {
  if (width < 0 || height < 0) return false;
  if (width > kMaxImageSide || height > kMaxImageSide) return false;
  return RowStride(width) * height <= kMaxImageBytes;
}

GrayPlane* AllocatePlane(std::int32_t width, std::int32_t height) {
  if (!SizeAllowed(width, height)) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) + 9;
  void* storage = ::operator new(bytes, std::nothrow);
  if (storage == nullptr) return nullptr;
  auto* plane = new (storage) GrayPlane{width, height};
  plane->Values()[plane->Count()] = 0;  // the spare byte
  return plane;
}

}  // namespace

std::uint8_t* AllocateImageStorage(std::size_t size) {
  if (size < sizeof(BitmapInfoHeader) ||
      size > static_cast<std::size_t>(kMaxImageBytes) + 0x10000 + sizeof(BitmapInfoHeader)) {
    return nullptr;
  }
  return static_cast<std::uint8_t*>(::operator new(size, std::nothrow));
}

ImageBuffer CreateImage(std::int32_t width, std::int32_t height) {
  if (!SizeAllowed(width, height)) return ImageBuffer{};
  const std::int64_t pixelBytes = RowStride(width) * height;
  const std::size_t size = static_cast<std::size_t>(pixelBytes) + sizeof(BitmapInfoHeader);
  std::uint8_t* storage = AllocateImageStorage(size);
  if (storage == nullptr) return ImageBuffer{};
  auto* header = new (storage) BitmapInfoHeader{};
  header->biSize = sizeof(BitmapInfoHeader);
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biCompression = 0;
  header->biSizeImage = static_cast<std::uint32_t>(pixelBytes);
  return ImageBuffer{header, storage + sizeof(BitmapInfoHeader), static_cast<std::uint32_t>(size)};
}

void FreeImage(ImageBuffer& image) {
  if (image.header == nullptr) return;
  ::operator delete(static_cast<void*>(image.header));
  image.header = nullptr;
  image.bits = nullptr;
}

void CopyImagePixels(ImageBuffer& destination, const ImageBuffer& source) {
  const std::uint32_t bytes = std::min(destination.header->biSizeImage, source.header->biSizeImage);
  std::memmove(destination.bits, source.bits, bytes);
}

void PresentImage(platform::Window& window, const ImageBuffer& image) {
  platform::FrameView frame;
  frame.pixels = image.bits;
  frame.width = ImageWidth(image);
  frame.height = ImageHeight(image);
  frame.stride = static_cast<int>(ImageStride(image));
  window.Present(frame);
}

std::size_t MakeGrayPlane(const ImageBuffer& source, GrayPlane*& out) {
  out = nullptr;
  if (source.header == nullptr) return 0;
  const std::int32_t width = ImageWidth(source);
  const std::int32_t height = ImageHeight(source);
  GrayPlane* plane = AllocatePlane(width, height);
  if (plane == nullptr) return 0;
  const std::ptrdiff_t stride = ImageStride(source);
  const std::uint8_t* row = source.bits;
  std::uint8_t* value = plane->Values();
  // Storage order on both sides: the plane's rows follow the picture's, the
  // picture's row padding is skipped.
  for (std::int32_t r = 0; r < height; ++r, row += stride) {
    const std::uint8_t* p = row;
    for (std::int32_t x = 0; x < width; ++x, p += 3) {
      *value++ = static_cast<std::uint8_t>((p[0] + p[1] + p[2]) / 3);
    }
  }
  out = plane;
  return GrayPlaneBytes(*plane);
}

void MakeFilledGrayPlane(std::int32_t width, std::int32_t height, std::uint8_t value, GrayPlane*& out) {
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

GrayPlane* CloneGrayPlane(const GrayPlane* plane) {
  if (plane == nullptr) return nullptr;
  GrayPlane* copy = AllocatePlane(plane->width, plane->height);
  if (copy != nullptr) std::memcpy(copy->Values(), plane->Values(), plane->Count());
  return copy;
}

void FreeGrayPlane(GrayPlane*& plane) {
  if (plane == nullptr) return;
  plane->~GrayPlane();
  ::operator delete(static_cast<void*>(plane));
  plane = nullptr;
}

}  // namespace ostrel::graphics
