// Whole reads and writes on a descriptor, going on after short transfers and
// interruptions.
#pragma once

#include <cstddef>

namespace ostrel::platform {

// Reads up to size bytes (fewer only at the end of the file); done receives
// how many. False when the descriptor refuses.
bool ReadFully(int fd, void* buffer, std::size_t size, std::size_t& done);

// Writes all bytes; false when the descriptor refuses.
bool WriteFully(int fd, const void* buffer, std::size_t size);

}  // namespace ostrel::platform
