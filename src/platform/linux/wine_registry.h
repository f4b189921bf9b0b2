// The registry of a Wine prefix as text: the files the wine server keeps it
// in, and the import files `regedit /S` reads.
//
// A prefix holds HKEY_LOCAL_MACHINE in system.reg and HKEY_CURRENT_USER in
// user.reg ("WINE REGISTRY Version 2"): a header line per key with its path
// below the file's root ("[Software\\Wine\\Drives] 1700000000"), then one
// line per value. Names and strings are written with C-like escapes: "\\"
// for a backslash, "\"" for a quote, "\]" in key names, "\n" and the like
// for control characters, "\x30c6" for a character beyond ASCII; long
// binary values go on over lines ended by a backslash.
//
// Changes reach a prefix as a "Windows Registry Editor Version 5.00" file
// in UTF-16LE, which regedit imports in one run. Its strings and names are
// in double quotes with "\\" and "\"" escaped; a string that holds a control
// character, which that form cannot carry safely, is written as the bytes
// of its UTF-16 text instead (hex(1)), so no value and no name can ever end
// a line or start a key of its own.
//
// Values cross this unit in the key store's form (registry_text.h): strings
// as CP932 bytes with their terminating zero, dwords as 4 little-endian
// bytes; names in UTF-8.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/registry_text.h"

namespace ostrel::platform {

// UTF-8 as UTF-16 code units, and back; false on malformed input (a lone
// surrogate on the way back), out then holds what came before it.
bool Utf8ToUtf16(std::string_view utf8, std::u16string& out);
bool Utf16ToUtf8(std::u16string_view units, std::string& out);

// The text of a UTF-16LE file with its byte-order mark (what regedit
// writes) as UTF-8; none for another form.
std::optional<std::string> Utf16FileText(std::string_view bytes);

// Whether the key at path (names below the file's root) is wanted.
using KeyFilter = std::function<bool(const std::vector<std::string>& path)>;

// The keys of a system.reg or user.reg text, or of the UTF-8 text of a file
// `reg export` wrote for HKEY_CURRENT_USER (its headers name the root and do
// not escape), that the filter wants, in file order, each with its values.
// Lines that do not parse are passed over, and so is a string value whose
// text CP932 cannot hold (the key store keeps CP932). The paths of the keys
// are kept as the file spells them.
std::vector<RegistryKey> ParseWineRegistry(std::string_view text, const KeyFilter& wanted);

// A string value of a parsed key ("d:" of HKLM\Software\Wine\Drives, as
// "cdrom") in UTF-8; none when it is missing or no string.
std::optional<std::string> StringValue(const RegistryKey& key, std::string_view name);

// One change of HKEY_CURRENT_USER to hand to a prefix.
struct RegistryChange {
  enum class Kind { Set, Delete };
  Kind kind = Kind::Set;
  std::vector<std::string> path;  // UTF-8 names below HKEY_CURRENT_USER
  RegistryValue value;            // Set only
};

// The import file for regedit that makes the changes in order: consecutive
// values of one key under one header, a deletion as "[-KEY]" (which takes
// the key's sub-keys with it). UTF-16LE bytes with their byte-order mark and
// CRLF line ends.
std::string FormatRegeditImport(const std::vector<RegistryChange>& changes);

}  // namespace ostrel::platform
