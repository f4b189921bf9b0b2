// Whole-file reads and writes on host paths, for the backend's own files
// (the script, the transcript, `shot` pictures), which live outside the
// drive map.
#pragma once

#include <cstddef>
#include <string>

namespace ostrel::platform::headless {

// The whole file; false when it cannot be opened or read.
bool ReadHostText(const std::string& path, std::string& out);

// Writes all bytes to fd, going on after short writes and interruptions;
// false when the descriptor refuses.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace ostrel::platform::headless
