// The reader of install.ini and InstallDebug.ini.
//
// Every read goes to the file again through Files (the product's files are
// never cached, so a disc change or an edited file is seen at the next use;
// an install or uninstall holds install.ini for its length, see Hold),
// with the rules of the Windows profile functions the product files were
// written for:
//
// - section and key names compare without regard to ASCII case (a CP932
//   double-byte character compares byte for byte, so a trail byte that looks
//   like a letter is never folded);
// - blanks around section names, key names and values are dropped; a value
//   enclosed in a matching pair of double or single quotes loses them;
// - lines whose first non-blank character is ';' are comments, and a line
//   that is neither "[section]" nor "key=value" with a non-empty key is
//   skipped; CRLF and LF endings both work, and a leading UTF-8 byte-order
//   mark is skipped (the bytes after it are still taken as CP932);
// - the first matching section and, inside it, the first matching key win;
// - a string is cut to the buffer size minus one byte, never splitting a
//   double-byte character; trailing blanks of a default are dropped, as
//   Windows does;
// - an integer is the decimal number, with its sign, at the start of the
//   value; a value with no digits reads as 0 (an empty value too), and a
//   number beyond 32 bits wraps as it does on Windows;
// - a missing or unreadable file, an empty path, a missing section or a
//   missing key gives the default.
//
// The table of keys with their defaults and buffer sizes is ini_keys.h; the
// Get overloads taking a table entry are what the rest of the program uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "platform/platform.h"
#include "settings/ini_keys.h"

namespace ostrel::settings {

// Whether two section or key names are the same by the rules above.
bool ProfileNamesEqual(std::string_view a, std::string_view b);

// An integer value as GetPrivateProfileIntA reads it: the decimal number,
// with its sign, at the start; 0 when there are no digits.
std::int32_t ParseProfileInt(std::string_view value);

// One line of a profile that the rules above take: a section header or a
// key with its value (blanks and a pair of quotes dropped). Views point into
// the text given to the scanner.
struct ProfileLine {
  enum class Kind { Section, Key };
  Kind kind = Kind::Key;
  std::string_view name;   // the section's name, or the key
  std::string_view value;  // a key's value
  int number = 0;          // line number in the file, from 1
};

// The lines of a profile's text in order; the reader looks values up
// through it, and a tool that checks a file walks it to name the line of a
// key. Comments, blank lines and lines that are neither are stepped over.
class ProfileScanner {
 public:
  explicit ProfileScanner(std::string_view text);
  bool Next(ProfileLine& out);

 private:
  std::string_view rest_;
  int number_ = 0;
};

class Profile {
 public:
  explicit Profile(platform::Files& files) : files_(files) {}

  // Reads the file at path once and answers every later read of that path
  // from what was read: for one install or uninstall, which must see one
  // install.ini from its start to its end. A read failing half-way would
  // hand it defaults, and a default key path writes marks where no later
  // run looks for them. False when the file cannot be read (nothing is
  // held then).
  bool Hold(const char* path);

  // GetPrivateProfileStringA: the value or the default, cut to size - 1
  // bytes, into buf[size]; returns the length written. A null default is "".
  std::size_t GetString(const char* section, const char* key, const char* def, char* buf, std::size_t size,
                        const char* path);
  Text GetText(const char* section, const char* key, const char* def, const char* path);
  // GetPrivateProfileIntA with a signed result.
  std::int32_t GetInt(const char* section, const char* key, std::int32_t def, const char* path);
  // A count the program keeps in 8 bits: the low 8 bits of GetInt.
  std::uint8_t GetCount8(const char* section, const char* key, std::uint8_t def, const char* path);

  // Table entries with a fixed section.
  Text Get(const StringKey& key, const char* path);
  std::int32_t Get(const IntKey& key, const char* path);
  std::uint8_t Get(const ByteKey& key, const char* path);
  // Table entries of a title section (their section field is null).
  Text Get(const StringKey& key, const char* section, const char* path);
  std::int32_t Get(const IntKey& key, const char* section, const char* path);
  std::uint8_t Get(const ByteKey& key, const char* section, const char* path);

 private:
  // The file's text, from what Hold read or read afresh into scratch; none
  // when it cannot be read.
  std::optional<std::string_view> Read(const char* path, std::vector<std::uint8_t>& scratch);

  platform::Files& files_;
  std::string heldPath_;
  std::vector<std::uint8_t> held_;
};

}  // namespace ostrel::settings
