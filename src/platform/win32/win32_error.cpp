#include "platform/win32/win32_error.h"

#include <windows.h>

#include "platform/win32/codepage/wide_text.h"

namespace ostrel::platform {

std::string LastErrorText() {
  const DWORD code = GetLastError();
  wchar_t text[512] = {};
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                 text, 512, nullptr);
  std::string message = "error " + std::to_string(code);
  // The reason as CP932, as the log and the boxes hold text; left out when
  // the system words it in characters CP932 lacks.
  if (std::optional<std::string> cp932 =
          n > 0 ? wide::WideToCp932(std::wstring_view(text, n)) : std::nullopt) {
    std::string reason = *std::move(cp932);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
      reason.pop_back();
    }
    message += ": " + reason;
  }
  return message;
}

}  // namespace ostrel::platform
