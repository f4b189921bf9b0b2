// Frames as BMP files: the `shot` command of the automation script writes
// the last presented frame as an uncompressed 24-bit bottom-up BMP, the form
// the program's own pictures have, so any image tool can compare it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ostrel::platform::headless {

// The bytes of a 24-bit BMP file of the frame (rows padded to 4 bytes).
// Empty when the frame is not a valid one (no pixels, a size of 0 or below,
// a stride shorter than a row, or a file that would not fit 32 bits).
std::vector<std::uint8_t> EncodeBmp24(const FrameView& frame);

// Writes the frame to the host path; false with a message.
bool WriteBmp24(const std::string& path, const FrameView& frame, std::string& error);

}  // namespace ostrel::platform::headless
