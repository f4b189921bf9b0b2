// The environment and host files of Windows, through the W functions: a
// value and a path are UTF-16 there and UTF-8 here, whatever the system's
// ANSI code page.
#include <windows.h>

#include <cstdio>

#include "platform/shared/host_io.h"
#include "platform/win32/codepage/wide_text.h"

namespace ostrel::platform {

std::optional<std::string> EnvironmentValue(const char* name) {
  const std::optional<std::wstring> wideName = wide::Utf8ToWide(name != nullptr ? name : "");
  if (!wideName || wideName->empty()) return std::nullopt;
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n =
        GetEnvironmentVariableW(wideName->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set, and empty
    }
    if (n < value.size()) {
      value.resize(n);
      return wide::WideToUtf8(value);
    }
    value.resize(n);  // n is the size needed, with the terminator
  }
}

std::FILE* OpenHostFileToAppend(const std::string& path) {
  const std::optional<std::wstring> wide = wide::Utf8ToWide(path);
  if (!wide || wide->empty()) return nullptr;
  return _wfopen(wide->c_str(), L"a");
}

}  // namespace ostrel::platform
