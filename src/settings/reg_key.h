// RegKey: the registry wrapper every part of the program uses.
//
// One RegKey is open on the company key ("Software\" + REGPATH_COMPANY below
// the current user's root) between Open and Close. Every value operation
// opens its sub-key below the company key itself, creating it when missing,
// and closes it again, so even reading a value of a title that was never
// installed leaves its (empty) key behind; the start-up repair and the scans
// remove such keys with DeleteKeys. Nothing here reports to the user: a
// failed Open leaves hkey 0, after which reads give their defaults and writes
// return 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/text.h"
#include "platform/platform.h"

namespace ostrel::settings {

using KeyHandle = platform::KeyStore::Handle;

// Opens subPath below parent, creating every missing key on the way; an
// empty sub-path (or one of only separators) opens parent itself. Empty
// components, as in "a\\b", are skipped. 0 on failure. The caller closes the
// handle.
KeyHandle CreateKey(platform::KeyStore& store, const char* subPath, KeyHandle parent);

// a + b + c cut to a Text (never splitting a double-byte character); each
// part counts at most up to a Text's size.
Text ConcatCut(std::string_view a, std::string_view b, std::string_view c);

class RegKey {
 public:
  explicit RegKey(platform::KeyStore& store) : store_(store) {}

  // "Software\" + company, relative to the root; a name too long for the
  // buffer is cut (the same cut every time, so reads and writes agree).
  Text path;
  KeyHandle hkey = platform::KeyStore::kNone;

  // Opens (and creates) the company key below root. An instance that is
  // still open is closed first.
  void Open(KeyHandle root, const char* company);
  void Close();

  // Sub-paths are relative to the company key; "" is the company key.
  // Writes return 1 on success and 0 on any failure.
  int SetDword(const char* subPath, const char* name, std::uint32_t value);
  int SetString(const char* subPath, const char* name, const char* text);
  // The stored value read into 4 bytes whatever its type (a shorter one is
  // zero-extended), or def when it is missing, longer, or the key cannot be
  // opened.
  std::uint32_t GetDword(const char* subPath, const char* name, std::uint32_t def);
  // The same, but none when the key cannot be opened: a value that is not
  // there still reads as def, while a key that cannot be had gives no answer.
  std::optional<std::uint32_t> ReadDword(const char* subPath, const char* name, std::uint32_t def);
  // The stored text (up to its first zero byte) into buf[size], or def cut to
  // the buffer on any failure, including a value that does not fit with its
  // terminating zero.
  void GetString(const char* subPath, const char* name, const char* def, char* buf, std::size_t size);
  Text GetText(const char* subPath, const char* name, const char* def);

  // Deletes each listed sub-key of the company key (names each ended by a
  // zero byte, the list by an empty name) unless it has sub-keys of its own,
  // then deletes the company key itself from parent when no sub-key is left.
  void DeleteKeys(KeyHandle parent, const char* names);
  // The same with a one-name list: what every caller passes. Use this form
  // for a name held in a Text, whose buffer has no second zero byte.
  void DeleteKeys(KeyHandle parent, const Text& name);

 private:
  platform::KeyStore& store_;
};

}  // namespace ostrel::settings
