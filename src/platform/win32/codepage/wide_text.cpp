/*
 * Converts text between UTF-16 and either code page 932 or UTF-8, refusing a text whole instead of
 * replacing what does not fit. The public functions go through ToWide or FromWide, which call the
 * system once for the size and again for the text. The CP932 directions add a check for single
 * bytes that Windows would let through. Paths and display texts have a fallback on top of the
 * strict conversion.
 */
#include "platform/win32/codepage/wide_text.h"

#include <windows.h>

#include "core/cp932.h"

namespace ostrel::wide {
namespace {

constexpr UINT kCp932 = 932;

std::optional<std::wstring> ToWide(UINT codePage, std::string_view in) {
  std::wstring out;
  // The system calls return 0 for a length of zero, which would read as a failure below, so an
  // empty text is answered here.
  if (in.empty()) return out;
  const int size = static_cast<int>(in.size());
  const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), size, out.data(), n) != n) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> FromWide(UINT codePage, std::wstring_view in) {
  std::string out;
  if (in.empty()) return out;
  const int size = static_cast<int>(in.size());
  // UTF-8 takes neither a default character nor the flag that reports it;
  // code page 932 reports every character it has no form for, and makes no
  // best-fit guesses.
  const bool strict = codePage != CP_UTF8;
  const DWORD flags = strict ? WC_NO_BEST_FIT_CHARS : WC_ERR_INVALID_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* used = strict ? &usedDefault : nullptr;
  const int n = WideCharToMultiByte(codePage, flags, in.data(), size, nullptr, 0, nullptr, used);
  if (n <= 0 || usedDefault) return std::nullopt;
  out.resize(static_cast<std::size_t>(n));
  if (WideCharToMultiByte(codePage, flags, in.data(), size, out.data(), n, nullptr, used) != n ||
      usedDefault) {
    return std::nullopt;
  }
  return out;
}

// Whether a CP932 text holds one of the single bytes without a character.
bool HasUnmappedByte(std::string_view cp932) {
  // A lead byte takes its trail with it, so 0x83 0x80 passes as one character, while 0x80 alone is
  // refused.
  for (std::size_t i = 0; i < cp932.size(); ++i) {
    const auto c = static_cast<unsigned char>(cp932[i]);
    if (IsCp932Lead(c) && i + 1 < cp932.size()) {
      ++i;
    } else if (c == 0x80 || c == 0xA0 || c >= 0xFD) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::wstring> Cp932ToWide(std::string_view cp932) {
  if (HasUnmappedByte(cp932)) return std::nullopt;
  return ToWide(kCp932, cp932);
}

std::optional<std::string> WideToCp932(std::wstring_view wide) {
  std::optional<std::string> out = FromWide(kCp932, wide);
  // Private code points can come back from Windows as these single bytes without the default
  // character being reported, so the result is checked too.
  if (out && HasUnmappedByte(*out)) return std::nullopt;
  return out;
}

std::optional<std::string> SystemPathToCp932(const std::wstring& path) {
  if (std::optional<std::string> cp932 = WideToCp932(path)) return cp932;
  const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring shortPath(n, L'\0');
  const DWORD got = GetShortPathNameW(path.c_str(), shortPath.data(), n);
  // The first call counts the terminator and a successful second one does not, so got is below n
  // unless the path changed in between.
  if (got == 0 || got >= n) return std::nullopt;
  shortPath.resize(got);
  return WideToCp932(shortPath);
}

std::optional<std::wstring> Utf8ToWide(std::string_view utf8) { return ToWide(CP_UTF8, utf8); }

std::optional<std::string> WideToUtf8(std::wstring_view wide) { return FromWide(CP_UTF8, wide); }

std::wstring Cp932ToWideForDisplay(std::string_view cp932) {
  if (std::optional<std::wstring> wide = Cp932ToWide(cp932)) return *std::move(wide);
  return Utf8ToWide(Cp932ToUtf8Lossy(cp932)).value_or(std::wstring());
}

}  // namespace ostrel::wide
