#include "graphics/bitmap_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "platform/platform.h"

namespace ostrel::graphics {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;  // BITMAPCOREHEADER, the OS/2 1.x form
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kCompressionNone = 0;       // BI_RGB
constexpr std::uint32_t kCompressionRle8 = 1;       // BI_RLE8
constexpr std::uint32_t kCompressionRle4 = 2;       // BI_RLE4
constexpr std::uint32_t kCompressionBitFields = 3;  // BI_BITFIELDS
// The channel masks of BI_BITFIELDS follow a 40-byte header or sit in the
// larger headers at the same place.
constexpr std::size_t kMasksOffset = kFileHeaderSize + kInfoHeaderSize;

// Little-endian fields; the caller has checked that they lie in the file.
std::uint16_t U16(std::span<const std::uint8_t> f, std::size_t at) { return ReadLe16(f.data() + at); }
std::uint32_t U32(std::span<const std::uint8_t> f, std::size_t at) { return ReadLe32(f.data() + at); }
std::int32_t I32(std::span<const std::uint8_t> f, std::size_t at) {
  return static_cast<std::int32_t>(U32(f, at));
}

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
    // A narrower channel has its bits repeated down to 8 (5 bits abcde give
    // abcdeabc), as the system's drawing does: 0 stays 0 and all ones 255.
    std::uint32_t out = 0;
    for (int filled = 0; filled < 8; filled += width) {
      const int at = 8 - filled - width;
      out |= at >= 0 ? v << at : v >> -at;
    }
    return static_cast<std::uint8_t>(out);
  }
};

struct Masks {
  ChannelMask red, green, blue;
};

// Indices beyond the colour table show black.
using Palette = std::uint8_t[256][3];

// What the headers say, in one form whatever header the file has.
struct Layout {
  std::uint32_t headerSize = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // rows, whatever their order
  bool topDown = false;
  unsigned bits = 0;
  std::uint32_t compression = kCompressionNone;
  std::uint32_t coloursUsed = 0;
  std::uint32_t imageSize = 0;  // what a compressed picture's data takes
};

BitmapStatus ReadLayout(std::span<const std::uint8_t> file, Layout& out) {
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') return BitmapStatus::NotBitmap;
  if (file.size() < kFileHeaderSize + 4) return BitmapStatus::Truncated;
  out.headerSize = U32(file, 14);
  if (out.headerSize > file.size() - kFileHeaderSize) return BitmapStatus::Truncated;
  if (out.headerSize == kCoreHeaderSize) {
    // 16-bit sides, always bottom-up, no compression and no colour count.
    out.width = U16(file, 18);
    out.height = U16(file, 20);
    out.bits = U16(file, 24);
    return BitmapStatus::Loaded;
  }
  // Other small headers (OS/2 2.x cut short) have another layout.
  if (file.size() < kFileHeaderSize + kInfoHeaderSize) return BitmapStatus::Truncated;
  if (out.headerSize < kInfoHeaderSize) return BitmapStatus::BadHeader;
  const std::int32_t width = I32(file, 18);
  const std::int32_t storedHeight = I32(file, 22);
  if (width < 0 || storedHeight == INT32_MIN) return BitmapStatus::BadDimensions;
  out.width = width;
  out.topDown = storedHeight < 0;
  out.height = out.topDown ? -std::int64_t{storedHeight} : storedHeight;
  out.bits = U16(file, 28);
  out.compression = U32(file, 30);
  out.imageSize = U32(file, 34);
  out.coloursUsed = U32(file, 46);
  return BitmapStatus::Loaded;
}

bool SupportedForm(const Layout& l) {
  const unsigned bits = l.bits;
  switch (l.compression) {
    case kCompressionNone:
      return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kCompressionBitFields:
      return bits == 16 || bits == 32;
    // Run-length pictures are stored bottom-up only.
    case kCompressionRle8:
      return bits == 8 && !l.topDown;
    case kCompressionRle4:
      return bits == 4 && !l.topDown;
    default:
      return false;
  }
}

// Converts one stored row of any uncompressed depth into a 24-bit row.
void ConvertRow(const std::uint8_t* src, std::uint8_t* dst, std::int64_t width, unsigned bits,
                const Palette& palette, const Masks& masks) {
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

// Run-length data, 8 or 4 bits a pixel, into a picture already filled with
// the colour of index 0 (what the pixels the data skips show). Runs and
// literal groups that reach past the right edge are cut there; a delta or an
// end of line past the last row, the end-of-picture mark and the end of the
// data all end the decoding.
void DecodeRunLength(std::span<const std::uint8_t> data, unsigned bits, const Palette& palette,
                     ImageBuffer& image) {
  const std::int64_t width = ImageWidth(image);
  const std::int64_t height = ImageHeight(image);
  const std::ptrdiff_t stride = ImageStride(image);
  std::int64_t x = 0;
  std::int64_t row = 0;  // in storage order, bottom row first
  auto put = [&](unsigned index) {
    if (x < width) std::memcpy(image.bits() + row * stride + 3 * x, palette[index], 3);
    ++x;
  };
  // Pixel i of a group whose bytes start at p: a whole byte, or a nibble,
  // the high one first.
  auto index = [bits](const std::uint8_t* p, std::size_t i) -> unsigned {
    if (bits == 8) return p[i];
    return i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0x0F;
  };
  std::size_t at = 0;
  while (row < height && at + 2 <= data.size()) {
    const std::size_t count = data[at];
    const std::uint8_t value = data[at + 1];
    at += 2;
    if (count > 0) {
      // A run: one index (8 bits), or two alternating ones (4 bits), the
      // high nibble first.
      const std::size_t shown = x < width ? std::min<std::size_t>(count, width - x) : 0;
      const unsigned first = bits == 8 ? value : value >> 4;
      const unsigned second = bits == 8 ? value : value & 0x0Fu;
      for (std::size_t i = 0; i < shown; ++i) put(i % 2 == 0 ? first : second);
      x += static_cast<std::int64_t>(count - shown);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++row;
        break;
      case 1:  // end of picture
        return;
      case 2:  // delta: so many pixels right, so many rows up
        if (at + 2 > data.size()) return;
        x += data[at];
        row += data[at + 1];
        at += 2;
        break;
      default: {  // literal indices, padded to a 16-bit boundary
        const std::size_t bytes = bits == 8 ? value : (value + 1u) / 2;
        const std::size_t available = std::min(bytes, data.size() - at);
        const std::size_t pixels = bits == 8 ? available : std::min<std::size_t>(value, 2 * available);
        for (std::size_t i = 0; i < pixels; ++i) put(index(data.data() + at, i));
        at += (bytes + 1) & ~std::size_t{1};
        if (available < bytes) return;
        break;
      }
    }
  }
}

// The product's own kind of file, taken as it is: the bytes after the file
// header are the picture's allocation, the pixels follow the header.
BitmapStatus TakeAsStored(std::span<const std::uint8_t> file, std::uint32_t headerSize,
                          std::int64_t pixelBytes, ImageBuffer& out) {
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
  Layout l;
  if (const BitmapStatus status = ReadLayout(file, l); status != BitmapStatus::Loaded) return status;
  if (!ImageSizeAllowed(l.width, l.height)) return BitmapStatus::TooLarge;
  const std::int64_t size = static_cast<std::int64_t>(file.size());
  const bool core = l.headerSize == kCoreHeaderSize;
  const std::int64_t headersEnd = kFileHeaderSize + std::int64_t{l.headerSize};

  // Tools state where the pixels start; an offset that points into the
  // headers or past the end is not believed.
  const std::int64_t statedOffset = U32(file, 10);
  const bool plain24 = l.bits == 24 && l.compression == kCompressionNone && !l.topDown && !core;
  // The product's pictures are taken as they are whenever their pixels
  // follow the header, as the system always took them; only a file that
  // says its pixels lie further on (past a colour table) is read from there.
  if (plain24 && (statedOffset <= headersEnd || statedOffset > size)) {
    return TakeAsStored(file, l.headerSize, RowStride(l.width) * l.height, out);
  }
  if (!SupportedForm(l)) return BitmapStatus::Unsupported;

  std::int64_t tablesEnd = headersEnd;
  Masks masks{ChannelMask(0xFF0000), ChannelMask(0xFF00), ChannelMask(0xFF)};
  if (l.bits == 16) masks = Masks{ChannelMask(0x7C00), ChannelMask(0x03E0), ChannelMask(0x001F)};
  if (l.compression == kCompressionBitFields) {
    if (size < static_cast<std::int64_t>(kMasksOffset + 12)) return BitmapStatus::Truncated;
    masks = Masks{ChannelMask(U32(file, kMasksOffset)), ChannelMask(U32(file, kMasksOffset + 4)),
                  ChannelMask(U32(file, kMasksOffset + 8))};
    if (tablesEnd < static_cast<std::int64_t>(kMasksOffset + 12)) tablesEnd = kMasksOffset + 12;
  }

  Palette palette = {};
  if (l.bits <= 8) {
    // The core header's entries are 3 bytes (RGBTRIPLE), the others' 4.
    const std::int64_t entrySize = core ? 3 : 4;
    const std::int64_t full = std::int64_t{1} << l.bits;
    const std::int64_t entries = l.coloursUsed != 0 ? l.coloursUsed : full;
    if (tablesEnd + entrySize * entries > size) return BitmapStatus::Truncated;
    const std::int64_t usable = std::min(entries, full);
    for (std::int64_t i = 0; i < usable; ++i) {
      std::memcpy(palette[i], file.data() + tablesEnd + entrySize * i, 3);
    }
    tablesEnd += entrySize * entries;
  }
  const std::int64_t offset = statedOffset >= tablesEnd && statedOffset <= size ? statedOffset : tablesEnd;

  const bool runLength = l.compression == kCompressionRle8 || l.compression == kCompressionRle4;
  const std::int64_t srcStride = (l.width * std::int64_t{l.bits} + 31) / 32 * 4;
  // A run-length picture's data is as long as its header says (0: up to the
  // end of the file); the rows of any other are all there.
  const std::int64_t dataEnd =
      runLength ? (l.imageSize != 0 ? offset + l.imageSize : size) : offset + srcStride * l.height;
  if (dataEnd > size) return BitmapStatus::Truncated;

  ImageBuffer image = CreateImage(static_cast<std::int32_t>(l.width), static_cast<std::int32_t>(l.height));
  if (image.header() == nullptr) return BitmapStatus::NoMemory;
  // A picture without pixels has no rows to convert.
  if (l.width != 0 && l.height != 0) {
    const std::ptrdiff_t stride = ImageStride(image);
    if (runLength) {
      for (std::int64_t r = 0; r < l.height; ++r) {
        std::uint8_t* p = image.bits() + r * stride;
        for (std::int64_t x = 0; x < l.width; ++x, p += 3) std::memcpy(p, palette[0], 3);
      }
      DecodeRunLength(
          file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(dataEnd - offset)), l.bits,
          palette, image);
    } else {
      for (std::int64_t r = 0; r < l.height; ++r) {
        const std::int64_t stored = l.topDown ? l.height - 1 - r : r;
        ConvertRow(file.data() + offset + stored * srcStride, image.bits() + r * stride, l.width, l.bits,
                   palette, masks);
      }
    }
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
  // A file larger than any picture we hold is refused before it is read: a
  // disc's oversized picture must not take the memory of the whole file.
  if (const auto attributes = files.Attributes(path);
      attributes && !attributes->folder && attributes->size > kMaxImageStorage + kFileHeaderSize) {
    return BitmapStatus::TooLarge;
  }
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

std::vector<std::uint8_t> EncodeIcon(const platform::FrameView& frame, const platform::FrameView& mask) {
  constexpr int kMostSide = 256;
  if (frame.width > kMostSide || frame.height > kMostSide || mask.width != frame.width ||
      mask.height != frame.height || mask.pixels == nullptr || mask.stride < mask.width * 3) {
    return {};
  }
  const std::vector<std::uint8_t> bitmap = EncodeBitmap(frame);
  if (bitmap.empty()) return {};
  // The icon's image is the bitmap without its file header, its height
  // doubled (the colours, then the mask of a bit a pixel, 1 transparent,
  // each row of it padded to 4 bytes).
  constexpr std::uint32_t kDirectorySize = 6 + 16;
  const std::size_t maskRow = static_cast<std::size_t>((frame.width + 31) / 32 * 4);
  const std::size_t colours = bitmap.size() - kFileHeaderSize;
  const std::size_t image = colours + maskRow * static_cast<std::size_t>(frame.height);
  std::vector<std::uint8_t> out(kDirectorySize + image, 0);
  std::uint8_t* d = out.data();
  WriteLe16(d + 2, 1);                                        // an icon
  WriteLe16(d + 4, 1);                                        // of one image
  d[6] = static_cast<std::uint8_t>(frame.width % kMostSide);  // 0: 256
  d[7] = static_cast<std::uint8_t>(frame.height % kMostSide);
  WriteLe16(d + 10, 1);
  WriteLe16(d + 12, 24);
  WriteLe32(d + 14, static_cast<std::uint32_t>(image));
  WriteLe32(d + 18, kDirectorySize);
  std::uint8_t* info = d + kDirectorySize;
  std::memcpy(info, bitmap.data() + kFileHeaderSize, colours);
  WriteLe32(info + 8, static_cast<std::uint32_t>(frame.height) * 2);
  WriteLe32(info + 20, static_cast<std::uint32_t>(image - kInfoHeaderSize));
  std::uint8_t* bits = info + colours;
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* m = mask.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(mask.stride);
    for (int x = 0; x < frame.width; ++x) {
      if (m[static_cast<std::size_t>(x) * 3] < 128) {
        bits[static_cast<std::size_t>(y) * maskRow + static_cast<std::size_t>(x / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return out;
}

}  // namespace ostrel::graphics
