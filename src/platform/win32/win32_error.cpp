/*
 * Formats the calling thread's last system error as one line, with the bare number if the system
 * has no text.
 */
#include "platform/win32/win32_error.h"

#include <windows.h>

namespace ostrel::platform {

std::string LastErrorText() {
  // Read first, because later system calls may overwrite it.
  const DWORD code = GetLastError();
  char text[512] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                 text, sizeof text, nullptr);
  std::string message = "error " + std::to_string(code);
  if (n > 0) {
    std::string reason(text, n);
    // System messages usually end in a line break.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
      reason.pop_back();
    }
    message += ": " + reason;
  }
  return message;
}

}  // namespace ostrel::platform
