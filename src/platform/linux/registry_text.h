// The registry as data and as text: every key of a store with its values,
// and the text form `ostrel reg export` writes and `ostrel reg import` reads,
// so a product maker can look at and prepare a registry by hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::platform {

// The stored form of one key, as the key store and the text form hold it.
struct RegistryValue {
  std::string name;  // UTF-8
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
};
struct RegistryKey {
  std::vector<std::string> path;  // UTF-8 names below HKEY_CURRENT_USER; empty: the root
  std::vector<RegistryValue> values;
};

// Names and strings holding a line break cannot stand in the text form; the
// key store refuses such names.
inline bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The text form of a store, UTF-8: one block per key, a blank line between
// blocks, each block a header line and one line per value:
//
//   [HKEY_CURRENT_USER\Software\StudioOstrel\Product]
//   "CDPath"="D:"
//   "Install GAME1"=dword:00000001
//   "Blob"=hex:01,02,ff
//   "Odd"=hex(7):41,00
//
// Names and strings are in double quotes with `\` written `\\` and `"`
// written `\"`. A string (type 1) is shown as text when it is CP932 text with
// exactly one terminating zero, no line break, and its bytes come back the
// same from the text; otherwise, like any other type, it is shown as bytes:
// "hex:" for binary (type 3), "hex(N):" with N the type in hexadecimal for
// any other, comma-separated two-digit hexadecimal bytes. A 4-byte dword
// (type 4) is "dword:" with 8 hexadecimal digits. A key without values has
// its header line alone.
std::string FormatRegistryText(const std::vector<RegistryKey>& keys);
// Appends the form of a value that is not shown as text: "dword:" with 8
// hexadecimal digits for a 4-byte dword, else "hex:" (binary) or "hex(N):"
// and the bytes. Wine's regedit reads these forms as they stand.
void AppendDataForm(std::string& out, std::uint32_t type, const std::vector<std::uint8_t>& data);
// Reads that form (a leading byte-order mark, CRLF endings, blanks at the end
// of a line, blank lines and lines starting with ';' are accepted). False
// with "FILE:LINE: message" in error on the first malformed line.
bool ParseRegistryText(std::string_view text, const std::string& fileName, std::vector<RegistryKey>& out,
                       std::string& error);

}  // namespace ostrel::platform
