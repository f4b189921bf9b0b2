// Frames as BMP files: the `shot` command of the automation script writes
// the last presented frame as an uncompressed 24-bit bottom-up BMP, the form
// the program's own pictures have, so any image tool can compare it. The
// bytes are the graphics writer's; this writes them to a host path.
#pragma once

#include <string>

#include "platform/platform.h"

namespace ostrel::platform::headless {

// Writes the frame to the host path; false with a message.
bool WriteBmp24(const std::string& path, const FrameView& frame, std::string& error);

}  // namespace ostrel::platform::headless
