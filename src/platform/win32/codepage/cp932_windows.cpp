// CP932 conversion on Windows: the system's own code page 932 tables
// (MultiByteToWideChar and WideCharToMultiByte), which are the tables the
// product's texts were written with. The single bytes 0x80, 0xA0 and 0xFD to
// 0xFF are no characters of the code page; Windows passes them through as
// private code points, and they are refused here as the other builds'
// tables refuse them, so a text converts the same in every build.
#include "core/cp932.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/codepage/wide_text.h"

namespace ostrel {
namespace {

constexpr UINT kCp932 = 932;

// The length of the character that starts at text[i] (1 when its bytes end
// early: the conversion then refuses it).
std::size_t Cp932CharLength(std::string_view text, std::size_t i) {
  return IsCp932Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

std::size_t Utf8CharLength(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  if (c >= 0xF0) {
    length = 4;
  } else if (c >= 0xE0) {
    length = 3;
  } else if (c >= 0xC0) {
    length = 2;
  }
  return std::min(length, text.size() - i);
}

// One piece through UTF-16, refused whole when any of it has no form on the
// other side.
bool Piece(UINT from, UINT to, std::string_view in, std::string& out) {
  const std::optional<std::wstring> wide = from == kCp932 ? wide::Cp932ToWide(in) : wide::Utf8ToWide(in);
  if (!wide) return false;
  std::optional<std::string> converted = to == kCp932 ? wide::WideToCp932(*wide) : wide::WideToUtf8(*wide);
  if (!converted) return false;
  out = *std::move(converted);
  return true;
}

// The whole text at once; when that fails, character by character, so that
// out holds what converted before the first failure (or, lossy, '?' for
// each byte that does not convert).
bool Convert(UINT from, UINT to, std::size_t (*charLength)(std::string_view, std::size_t),
             std::string_view in, std::string& out, bool lossy) {
  if (Piece(from, to, in, out)) return true;
  out.clear();
  std::string piece;
  std::size_t i = 0;
  while (i < in.size()) {
    const std::size_t length = charLength(in, i);
    if (Piece(from, to, in.substr(i, length), piece)) {
      out += piece;
      i += length;
      continue;
    }
    if (!lossy) return false;
    out.push_back('?');
    ++i;
  }
  return !lossy;
}

}  // namespace

bool Cp932ToUtf8(std::string_view cp932, std::string& out) {
  return Convert(kCp932, CP_UTF8, Cp932CharLength, cp932, out, false);
}

bool Utf8ToCp932(std::string_view utf8, std::string& out) {
  return Convert(CP_UTF8, kCp932, Utf8CharLength, utf8, out, false);
}

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
  std::string out;
  Convert(kCp932, CP_UTF8, Cp932CharLength, cp932, out, true);
  return out;
}

}  // namespace ostrel
