// The system's reason for the last failed call, for messages.
#pragma once

#include <string>

namespace ostrel::platform {

// "error N: TEXT" for GetLastError(), the text as the system words it (CP932).
std::string LastErrorText();

}  // namespace ostrel::platform
