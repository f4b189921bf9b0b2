// Character rules of the ASCII range, the same on every machine.
//
// Names in the product's files, the registry and the host compare without
// regard to the case of ASCII letters only, as Windows compares them for that
// range. The C library's tolower and strcasecmp follow the process's locale
// (which the GTK backend sets to the user's), where other bytes may fold too,
// so nothing here uses them.
#pragma once

#include <string_view>

namespace ostrel {

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a and b hold the same bytes but for the case of ASCII letters.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The order of a and b byte by byte (unsigned), ASCII letters taken as lower
// case, a prefix first; negative, 0 or positive. It is the order of SQLite's
// NOCASE and of a sorted drop-down list.
int CompareIgnoringAsciiCase(std::string_view a, std::string_view b);

// The value of a hexadecimal digit of either case, or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace ostrel
