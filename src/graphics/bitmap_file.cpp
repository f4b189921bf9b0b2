#include "graphics/bitmap_file.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "platform/platform.h"

namespace ostrel::graphics {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kCompressionNone = 0;       // BI_RGB
constexpr std::uint32_t kCompressionBitFields = 3;  // BI_BITFIELDS
// The channel masks of BI_BITFIELDS follow a 40-byte header or sit in the
// larger headers at the same place.
constexpr std::size_t kMasksOffset = kFileHeaderSize + kInfoHeaderSize;

// Little-endian fields; the caller has checked that they lie in the file.
std::uint16_t U16(std::span<const std::uint8_t> f, std::size_t at) { return ReadLe16(f.data() + at); }
std::uint32_t U32(std::span<const std::uint8_t> f, std::size_t at) { return ReadLe32(f.data() + at); }
std::int32_t I32(std::span<const std::uint8_t> f, std::size_t at) { return static_cast<std::int32_t>(U32(f, at)); }

// One colour channel of a 16- or 32-bit pixel, scaled to 0..255.
struct ChannelMask {
  std::uint32_t mask = 0;
  int shift = 0;
  int width = 0;

  explicit ChannelMask(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    width = std::bit_width(m >> shift);
  }
  std::uint8_t Of(std::uint32_t pixel) const {
    if (mask == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    if (width >= 8) return static_cast<std::uint8_t>(v >> (width - 8));
    const std::uint32_t max = (1u << width) - 1;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

struct Masks {
  ChannelMask red, green, blue;
};

// Converts one stored row of any supported depth into a 24-bit row.
void ConvertRow(const std::uint8_t* src, std::uint8_t* dst, std::int64_t width, unsigned bits,
                const std::uint8_t (*palette)[3], const Masks& masks) {
  switch (bits) {
    case 1:
    case 4:
    case 8: {
      const unsigned perByte = 8 / bits;
      const unsigned mask = (1u << bits) - 1;
      for (std::int64_t x = 0; x < width; ++x, dst += 3) {
        const unsigned byte = src[x / perByte];
        const unsigned shift = 8 - bits * (1 + static_cast<unsigned>(x % perByte));
        std::memcpy(dst, palette[(byte >> shift) & mask], 3);
      }
      return;
    }
    case 16:
      for (std::int64_t x = 0; x < width; ++x, src += 2, dst += 3) {
        const std::uint32_t p = ReadLe16(src);
        dst[0] = masks.blue.Of(p);
        dst[1] = masks.green.Of(p);
        dst[2] = masks.red.Of(p);
      }
      return;
    case 24:
      std::memcpy(dst, src, static_cast<std::size_t>(3 * width));
      return;
    case 32:
      for (std::int64_t x = 0; x < width; ++x, src += 4, dst += 3) {
        const std::uint32_t p = ReadLe32(src);
        dst[0] = masks.blue.Of(p);
        dst[1] = masks.green.Of(p);
        dst[2] = masks.red.Of(p);
      }
      return;
    default:
      return;  // depths are checked before any row is converted
  }
}

bool SupportedDepth(unsigned bits, std::uint32_t compression) {
  const bool plainDepth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  if (compression == kCompressionNone) return plainDepth;
  return compression == kCompressionBitFields && (bits == 16 || bits == 32);
}

// The product's own kind of file, taken as it is: the bytes after the file
// header are the picture's allocation, the pixels follow the header.
BitmapStatus TakeAsStored(std::span<const std::uint8_t> file, std::uint32_t headerSize, std::int64_t pixelBytes,
                          ImageBuffer& out) {
  const std::size_t available = file.size() - kFileHeaderSize;
  if (headerSize + pixelBytes > static_cast<std::int64_t>(available)) return BitmapStatus::Truncated;
  if (available > kMaxImageStorage) return BitmapStatus::TooLarge;
  ImageBuffer image = ImageBuffer::Allocate(available, headerSize);
  if (image.header() == nullptr) return BitmapStatus::NoMemory;
  std::memcpy(image.Storage(), file.data() + kFileHeaderSize, available);
  // Writers may leave the image size 0; the copy of whole pictures relies on it.
  image.header()->biSizeImage = static_cast<std::uint32_t>(pixelBytes);
  out = std::move(image);
  return BitmapStatus::Loaded;
}

}  // namespace

BitmapStatus DecodeBitmap(std::span<const std::uint8_t> file, ImageBuffer& out) {
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') return BitmapStatus::NotBitmap;
  if (file.size() < kFileHeaderSize + kInfoHeaderSize) return BitmapStatus::Truncated;
  const std::uint32_t headerSize = U32(file, 14);
  // Smaller headers (OS/2 1.x) have another layout.
  if (headerSize < kInfoHeaderSize) return BitmapStatus::BadHeader;
  if (headerSize > file.size() - kFileHeaderSize) return BitmapStatus::Truncated;

  const std::int32_t width = I32(file, 18);
  const std::int32_t storedHeight = I32(file, 22);
  const unsigned bits = U16(file, 28);
  const std::uint32_t compression = U32(file, 30);
  const std::uint32_t coloursUsed = U32(file, 46);

  if (width < 0 || storedHeight == INT32_MIN) return BitmapStatus::BadDimensions;
  const bool topDown = storedHeight < 0;
  const std::int64_t height = topDown ? -std::int64_t{storedHeight} : storedHeight;
  if (!ImageSizeAllowed(width, height)) return BitmapStatus::TooLarge;
  const std::int64_t pixelBytes = RowStride(width) * height;

  if (bits == 24 && compression == kCompressionNone && !topDown) {
    return TakeAsStored(file, headerSize, pixelBytes, out);
  }
  if (!SupportedDepth(bits, compression)) return BitmapStatus::Unsupported;

  const std::int64_t size = static_cast<std::int64_t>(file.size());
  std::int64_t tablesEnd = kFileHeaderSize + std::int64_t{headerSize};
  Masks masks{ChannelMask(0xFF0000), ChannelMask(0xFF00), ChannelMask(0xFF)};
  if (bits == 16) masks = Masks{ChannelMask(0x7C00), ChannelMask(0x03E0), ChannelMask(0x001F)};
  if (compression == kCompressionBitFields) {
    if (size < static_cast<std::int64_t>(kMasksOffset + 12)) return BitmapStatus::Truncated;
    masks = Masks{ChannelMask(U32(file, kMasksOffset)), ChannelMask(U32(file, kMasksOffset + 4)),
                  ChannelMask(U32(file, kMasksOffset + 8))};
    if (tablesEnd < static_cast<std::int64_t>(kMasksOffset + 12)) tablesEnd = kMasksOffset + 12;
  }

  // Indices beyond the colour table show black.
  std::uint8_t palette[256][3] = {};
  if (bits <= 8) {
    const std::int64_t entries = coloursUsed != 0 ? coloursUsed : (std::int64_t{1} << bits);
    if (tablesEnd + 4 * entries > size) return BitmapStatus::Truncated;
    const std::int64_t usable = entries < (std::int64_t{1} << bits) ? entries : (std::int64_t{1} << bits);
    for (std::int64_t i = 0; i < usable; ++i) std::memcpy(palette[i], file.data() + tablesEnd + 4 * i, 3);
    tablesEnd += 4 * entries;
  }

  // Tools state where the pixels start; an offset that points into the
  // headers or past the end is not believed.
  const std::int64_t statedOffset = U32(file, 10);
  const std::int64_t offset = statedOffset >= tablesEnd && statedOffset <= size ? statedOffset : tablesEnd;
  const std::int64_t srcStride = (width * std::int64_t{bits} + 31) / 32 * 4;
  if (offset + srcStride * height > size) return BitmapStatus::Truncated;

  ImageBuffer image = CreateImage(width, static_cast<std::int32_t>(height));
  if (image.header() == nullptr) return BitmapStatus::NoMemory;
  const std::ptrdiff_t stride = ImageStride(image);
  for (std::int64_t r = 0; r < height; ++r) {
    const std::int64_t stored = topDown ? height - 1 - r : r;
    ConvertRow(file.data() + offset + stored * srcStride, image.bits() + r * stride, width, bits, palette,
               masks);
  }
  out = std::move(image);
  return BitmapStatus::Loaded;
}

const char* BitmapStatusText(BitmapStatus status) {
  switch (status) {
    case BitmapStatus::Loaded:
      return "loaded";
    case BitmapStatus::Missing:
      return "no such file";
    case BitmapStatus::Unreadable:
      return "cannot be read";
    case BitmapStatus::NotBitmap:
      return "not a BMP file";
    case BitmapStatus::Truncated:
      return "truncated";
    case BitmapStatus::BadHeader:
      return "broken header";
    case BitmapStatus::BadDimensions:
      return "impossible width or height";
    case BitmapStatus::Unsupported:
      return "compression or bit depth not supported";
    case BitmapStatus::TooLarge:
      return "too large";
    case BitmapStatus::NoMemory:
      return "out of memory";
  }
  return "unknown";
}

BitmapStatus LoadBitmapFile(platform::Files& files, const char* path, ImageBuffer& out) {
  std::vector<std::uint8_t> bytes;
  if (!files.ReadAll(path, bytes)) {
    // Asked only on the way out: a missing file is the common failure.
    return files.Attributes(path).has_value() ? BitmapStatus::Unreadable : BitmapStatus::Missing;
  }
  return DecodeBitmap(bytes, out);
}

void LogBitmapStatus(platform::Log& log, const char* path, BitmapStatus status) {
  if (status == BitmapStatus::Loaded || !log.Enabled()) return;
  std::string line = "picture \"";
  line += path;
  line += "\": ";
  line += BitmapStatusText(status);
  log.Write(line.c_str());
}

std::vector<std::uint8_t> EncodeBitmap(const platform::FrameView& frame) {
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) return {};
  const std::uint64_t row = static_cast<std::uint64_t>(frame.width) * 3;
  if (static_cast<std::uint64_t>(frame.stride) < row) return {};
  const std::uint64_t padded = (row + 3) & ~std::uint64_t{3};
  constexpr std::uint32_t kHeaders = kFileHeaderSize + kInfoHeaderSize;
  const std::uint64_t pixelBytes = padded * static_cast<std::uint64_t>(frame.height);
  const std::uint64_t total = kHeaders + pixelBytes;
  if (total > 0xFFFFFFFFull) return {};

  std::vector<std::uint8_t> out(static_cast<std::size_t>(total), 0);
  std::uint8_t* f = out.data();
  f[0] = 'B';
  f[1] = 'M';
  WriteLe32(f + 2, static_cast<std::uint32_t>(total));
  WriteLe32(f + 10, kHeaders);
  WriteLe32(f + 14, kInfoHeaderSize);
  WriteLe32(f + 18, static_cast<std::uint32_t>(frame.width));
  WriteLe32(f + 22, static_cast<std::uint32_t>(frame.height));  // positive: bottom-up
  WriteLe16(f + 26, 1);
  WriteLe16(f + 28, 24);
  WriteLe32(f + 34, static_cast<std::uint32_t>(pixelBytes));
  WriteLe32(f + 38, 2835);  // 72 dpi
  WriteLe32(f + 42, 2835);
  // The frame is bottom-up BGR already: its rows go out in the same order,
  // the padding of each row left 0.
  for (int y = 0; y < frame.height; ++y) {
    const auto r = static_cast<std::size_t>(y);
    std::memcpy(f + kHeaders + r * padded, frame.pixels + r * static_cast<std::size_t>(frame.stride),
                static_cast<std::size_t>(row));
  }
  return out;
}

}  // namespace ostrel::graphics
