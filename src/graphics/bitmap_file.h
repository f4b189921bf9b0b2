// Pictures from BMP files, and frames to them.
//
// The product's pictures are uncompressed 24-bit bottom-up BMP files; they
// are taken as they are: the bytes after the 14-byte file header become the
// picture's allocation, its header at the front and the pixels right after
// it. Pictures saved by other tools in the other forms Windows draws are
// converted to 24-bit bottom-up when they are read, so the rest of the system
// only ever sees one kind of picture: 1-, 4- and 8-bit with a colour table,
// run-length compressed 8- and 4-bit (pixels the data skips show colour 0),
// 16-bit 5-5-5 or with bit fields (narrow channels widened by repeating
// their bits), 24-bit after a colour table, 32-bit plain or with bit fields
// (an alpha channel is not drawn), rows stored top-down, and the 12-byte OS/2
// header as well as the 40-, 108- and 124-byte ones. Anything else, and any
// file whose headers promise more than it holds, is refused, with the reason
// as a status that callers can log.
//
// Used by the layer and overlay opcodes (pictures, masks, wipe orders) and by
// the launch sequence (the window mask). The writer makes the same form of
// file from a frame: the headless backend's screenshots, the demo's pictures
// and the pictures tests hand to the program.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "graphics/image_buffer.h"

namespace ostrel::platform {
class Files;
class Log;
}  // namespace ostrel::platform

namespace ostrel::graphics {

enum class BitmapStatus {
  Loaded,
  Missing,        // no file at the path
  Unreadable,     // the file is there but could not be read
  NotBitmap,      // no "BM" signature
  Truncated,      // the file ends before what its headers describe
  BadHeader,      // a header size or field that cannot be right
  BadDimensions,  // a negative width or a height of -2^31
  Unsupported,    // a compression or a bit depth we do not read
  TooLarge,       // larger than any picture we agree to hold
  NoMemory,       // the picture's memory could not be had
};

// A few words for a log line: "truncated", "no such file", ...
const char* BitmapStatusText(BitmapStatus status);

// Decodes a whole BMP file. On success out receives the new picture;
// otherwise out is left as it was.
BitmapStatus DecodeBitmap(std::span<const std::uint8_t> file, ImageBuffer& out);

// Reads the file at path (drive form, CP932) through the Files service and
// decodes it; a file larger than any picture we hold is refused unread.
// Anything but Loaded leaves out untouched; the caller then shows its
// message ("画像ファイルが存在しません。") as its own failure handling says,
// and may log the reason.
BitmapStatus LoadBitmapFile(platform::Files& files, const char* path, ImageBuffer& out);

// When the log is on and the load failed, writes why: `picture "PATH": truncated`.
void LogBitmapStatus(platform::Log& log, const char* path, BitmapStatus status);

// The bytes of an uncompressed 24-bit bottom-up BMP file of the frame, whose
// rows are stored bottom row first (as a picture's are). Empty when the
// frame is not a valid one: no pixels, a side of 0 or below, a stride
// shorter than a row, or a file that would not fit 32 bits.
std::vector<std::uint8_t> EncodeBitmap(const platform::FrameView& frame);

// The bytes of an icon file (.ico) of one picture of at most 256x256: the
// frame as a 24-bit image, and where mask (the frame's size) is dark, below
// 128 in its first channel, the icon is transparent. Empty when the frame
// is not a valid one or the mask does not fit it. The window's ICON and a
// disc's autorun.inf take such a file.
std::vector<std::uint8_t> EncodeIcon(const platform::FrameView& frame, const platform::FrameView& mask);

}  // namespace ostrel::graphics
