// Pictures from BMP files.
//
// The product's pictures are uncompressed 24-bit bottom-up BMP files; they
// are taken as they are: the bytes after the 14-byte file header become the
// picture's allocation, its header at the front and the pixels right after
// it. Pictures saved by common tools in other common forms (1-, 4- and 8-bit
// with a colour table, 16- and 32-bit, rows stored top-down) are converted to
// 24-bit bottom-up when they are read, so the rest of the system only ever
// sees one kind of picture. Anything else, and any file whose headers promise
// more than it holds, is refused.
//
// Used by the layer and overlay opcodes (pictures, masks, wipe orders) and by
// the launch sequence (the window mask).
#pragma once

#include <cstdint>
#include <span>

#include "graphics/image_buffer.h"

namespace ostrel::platform {
class Files;
}

namespace ostrel::graphics {

enum class BitmapStatus {
  Loaded,
  NotBitmap,      // no "BM" signature
  Truncated,      // the file ends before what its headers describe
  BadHeader,      // a header size or field that cannot be right
  BadDimensions,  // negative or oversized width or height
  Unsupported,    // compressed, or a bit depth we do not read
};

// Decodes a whole BMP file. On success out receives a new picture (the
// caller frees it); otherwise out is left as it was.
BitmapStatus DecodeBitmap(std::span<const std::uint8_t> file, ImageBuffer& out);

// Reads the file at path (drive form, CP932) through the Files service and
// decodes it. False, with out untouched, when the file cannot be read or is
// not a picture we can show; the caller then shows its message
// ("画像ファイルが存在しません。") as its own failure handling says.
bool LoadBitmapFile(platform::Files& files, const char* path, ImageBuffer& out);

}  // namespace ostrel::graphics
