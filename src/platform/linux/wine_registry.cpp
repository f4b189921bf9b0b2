/*
 * Parses registry text, both the wine server's files and regedit's exports, into keys and values,
 * and writes changes back as a regedit import file. ParseWineRegistry takes logical lines from
 * NextLine and hands headers to ParseKeyPath and values to ParseValueLine; a line that does not
 * parse is dropped and the reading goes on. Names are kept as UTF-8 and string data as CP932
 * bytes, with UTF-16 as the step between the file and both. FormatRegeditImport goes the other way
 * and turns string data back into Unicode. The functions share no state, and the parsers consume
 * their input by shortening a view.
 */
#include "platform/linux/wine_registry.h"

#include <optional>

#include "core/ascii.h"
#include "core/byte_order.h"
#include "core/cp932.h"
#include "core/utf8.h"
#include "platform/platform.h"

namespace ostrel::platform {
namespace {

constexpr std::uint32_t kString = static_cast<std::uint32_t>(KeyStore::ValueType::String);
// These are the type numbers that stand in hex between the brackets of "str(...)" and "hex(...)".
constexpr std::uint32_t kExpandString = 2;
constexpr std::uint32_t kMultiString = 7;
constexpr std::uint32_t kDword = static_cast<std::uint32_t>(KeyStore::ValueType::Dword);

// Data of these types is text and is converted between UTF-16 and CP932; data of other types
// passes through byte for byte.
bool IsStringType(std::uint32_t type) {
  return type == kString || type == kExpandString || type == kMultiString;
}

void AppendUnit(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
    return;
  }
  // Above the 16-bit range a character takes two units: U+1F600 leaves 0xF600, whose upper bits
  // 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
  cp -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// A number of at most maxDigits digits of a base from the front of s.
std::optional<std::uint32_t> TakeNumber(std::string_view& s, std::size_t maxDigits, int base) {
  std::uint32_t value = 0;
  std::size_t n = 0;
  // Reading stops at the first character that is not a digit of the base, and the rest stays in s
  // for the caller. Eight hex digits, the most that callers ask for, just fit 32 bits.
  while (n < s.size() && n < maxDigits) {
    const int d = HexDigitValue(s[n]);
    if (d < 0 || d >= base) break;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    ++n;
  }
  if (n == 0) return std::nullopt;
  s.remove_prefix(n);
  return value;
}

// Undoes the escapes of the wine server's files up to the unescaped end
// character, which is taken too. None when it is missing.
std::optional<std::u16string> Unescape(std::string_view& s, char end) {
  // The two tables run in parallel: 'n' is at index 3, and kControls[3] is 10, the line feed. A
  // letter added to one needs its code at the same place in the other.
  static constexpr std::string_view kLetters = "abtnvfre";
  static constexpr char16_t kControls[] = {7, 8, 9, 10, 11, 12, 13, 27};
  std::u16string out;
  while (!s.empty()) {
    const char c = s.front();
    if (c == end) {
      s.remove_prefix(1);
      return out;
    }
    if (c != '\\') {
      // The server writes ASCII; anything else is taken as UTF-8.
      char32_t cp = 0;
      const std::size_t n = DecodeUtf8(s, cp);
      if (n == 0) return std::nullopt;
      AppendUnit(out, cp);
      s.remove_prefix(n);
      continue;
    }
    s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    const char e = s.front();
    if (e == 'x') {
      s.remove_prefix(1);
      // Each escape gives one UTF-16 unit, so a character outside the 16-bit range comes as two
      // escapes in a row. They are joined only when the units are converted to UTF-8.
      const auto unit = TakeNumber(s, 4, 16);
      if (!unit) return std::nullopt;
      out.push_back(static_cast<char16_t>(*unit));
    } else if (e >= '0' && e <= '7') {
      // The digit in e is still at the front of s, so TakeNumber finds at least one and the result
      // can be dereferenced. "\101" gives 65, the letter A.
      out.push_back(static_cast<char16_t>(*TakeNumber(s, 3, 8)));
    } else if (const std::size_t letter = kLetters.find(e); letter != std::string_view::npos) {
      out.push_back(kControls[letter]);
      s.remove_prefix(1);
    } else {
      // Any other escaped character stands for itself, which is how a backslash, a quote or a "]"
      // gets into a name.
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(e)));
      s.remove_prefix(1);
    }
  }
  return std::nullopt;
}

// Comma-separated two-digit bytes, as far as the text goes.
std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view s) {
  std::vector<std::uint8_t> out;
  while (!s.empty()) {
    const auto b = TakeNumber(s, 2, 16);
    if (!b) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(*b));
    // A comma at the end is accepted: "01,02," gives two bytes, as "01,02" does. Empty text gives
    // empty data, not a failure.
    if (!s.empty() && s.front() != ',') return std::nullopt;
    if (!s.empty()) s.remove_prefix(1);
  }
  return out;
}

std::u16string UnitsOfBytes(const std::vector<std::uint8_t>& data) {
  std::u16string units;
  // An odd last byte would be left out; ParseData refuses such data before it calls this.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    units.push_back(static_cast<char16_t>(ReadLe16(data.data() + i)));
  }
  return units;
}

std::vector<std::uint8_t> BytesOfUnits(std::u16string_view units) {
  std::vector<std::uint8_t> data(units.size() * 2);
  for (std::size_t i = 0; i < units.size(); ++i) WriteLe16(data.data() + 2 * i, units[i]);
  return data;
}

// UTF-16 text as the key store's CP932 bytes, or none when CP932 lacks a
// character.
std::optional<std::vector<std::uint8_t>> StoredText(std::u16string_view units) {
  std::string utf8;
  std::string cp932;
  // One character without a CP932 form, or a lone surrogate, rejects the whole text, so the value
  // is dropped rather than stored altered.
  if (!Utf16ToUtf8(units, utf8) || !Utf8ToCp932(utf8, cp932)) return std::nullopt;
  return std::vector<std::uint8_t>(cp932.begin(), cp932.end());
}

// The data of a value line after "=", in the key store's form.
std::optional<RegistryValue> ParseData(std::string_view s) {
  RegistryValue v;
  v.type = kString;
  // The type prefix is optional: a plain quoted value keeps kString, while "str(2):" changes only
  // the type and the quoted text follows as usual.
  if (s.starts_with("str(")) {
    s.remove_prefix(4);
    const auto type = TakeNumber(s, 8, 16);
    if (!type || !s.starts_with("):")) return std::nullopt;
    v.type = *type;
    s.remove_prefix(2);
  }
  if (s.starts_with("\"")) {
    s.remove_prefix(1);
    auto units = Unescape(s, '"');
    // Anything after the closing quote makes the value invalid.
    if (!units || !s.empty()) return std::nullopt;
    units->push_back(0);  // the file leaves the terminating zero out
    auto data = StoredText(*units);
    if (!data) return std::nullopt;
    v.data = std::move(*data);
    return v;
  }
  if (s.starts_with("dword:")) {
    s.remove_prefix(6);
    const auto n = TakeNumber(s, 8, 16);
    if (!n || !s.empty()) return std::nullopt;
    v.type = kDword;
    v.data.resize(4);
    // The number is stored low byte first: "dword:00000010" becomes the bytes 10 00 00 00.
    WriteLe32(v.data.data(), *n);
    return v;
  }
  if (s.starts_with("hex:")) {
    s.remove_prefix(4);
    v.type = static_cast<std::uint32_t>(KeyStore::ValueType::Binary);
  } else if (s.starts_with("hex(")) {
    s.remove_prefix(4);
    const auto type = TakeNumber(s, 8, 16);
    if (!type || !s.starts_with("):")) return std::nullopt;
    v.type = *type;
    s.remove_prefix(2);
  } else {
    return std::nullopt;
  }
  auto bytes = HexBytes(s);
  if (!bytes) return std::nullopt;
  v.data = std::move(*bytes);
  if (IsStringType(v.type)) {
    // The bytes of a string are its UTF-16 text.
    if (v.data.size() % 2 != 0) return std::nullopt;
    // No terminator is added here, since the bytes carry their own if there is one: 41,00,00,00
    // becomes the two CP932 bytes 41 00.
    auto data = StoredText(UnitsOfBytes(v.data));
    if (!data) return std::nullopt;
    v.data = std::move(*data);
  }
  return v;
}

// The key path of a header line after its "[", split at its separators.
// The server escapes its names; regedit's export writes them as they are,
// from the root on, up to the line's last "]".
std::optional<std::vector<std::string>> ParseKeyPath(std::string_view s) {
  constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
  std::optional<std::u16string> units;
  // Both forms lead to the same path: "[Software\\Wine] 123" from the server and
  // "[HKEY_CURRENT_USER\Software\Wine]" from an export each give Software, Wine.
  if (s.size() >= kRoot.size() && EqualsIgnoringAsciiCase(s.substr(0, kRoot.size()), kRoot)) {
    // An unescaped name may itself contain "]", so the last one ends the path. The root's name has
    // none, so a found end is not less than kRoot.size() and the subtraction below cannot wrap.
    const std::size_t end = s.rfind(']');
    units.emplace();
    if (end == std::string_view::npos || !Utf8ToUtf16(s.substr(kRoot.size(), end - kRoot.size()), *units)) {
      return std::nullopt;
    }
  } else {
    // This stops at the first unescaped "]", so whatever the server writes after it is ignored.
    units = Unescape(s, ']');
  }
  if (!units) return std::nullopt;
  std::vector<std::string> path;
  std::u16string_view rest = *units;
  while (!rest.empty()) {
    const std::size_t sep = rest.find(u'\\');
    const std::u16string_view name = rest.substr(0, sep);
    rest.remove_prefix(sep == std::u16string_view::npos ? rest.size() : sep + 1);
    // After the root's name the text starts with a separator, which yields an empty first piece.
    if (name.empty()) continue;
    std::string utf8;
    if (!Utf16ToUtf8(name, utf8)) return std::nullopt;
    path.push_back(std::move(utf8));
  }
  return path;
}

std::optional<RegistryValue> ParseValueLine(std::string_view line) {
  std::string name;
  if (line.starts_with("@=")) {
    // Only the "@" is removed, so the check for "=" below serves both forms. The name stays empty,
    // which marks the key's default value.
    line.remove_prefix(1);
  } else {
    if (!line.starts_with("\"")) return std::nullopt;
    line.remove_prefix(1);
    const auto units = Unescape(line, '"');
    if (!units || !Utf16ToUtf8(*units, name)) return std::nullopt;
  }
  if (!line.starts_with("=")) return std::nullopt;
  line.remove_prefix(1);
  auto value = ParseData(line);
  if (value) value->name = std::move(name);
  return value;
}

// The next logical line: a line ended by a backslash goes on with the next
// one, whose leading blanks are dropped.
std::string NextLine(std::string_view& text) {
  std::string line;
  for (;;) {
    const std::size_t end = text.find('\n');
    std::string_view part = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The carriage return has to go first, or the backslash before it would not be seen as the end
    // of the line.
    if (part.ends_with('\r')) part.remove_suffix(1);
    // Blanks are dropped only on continuation lines: "hex:01,\" followed by "  02" gives
    // "hex:01,02". For a line of nothing but blanks the search gives npos, and min then limits the
    // cut to the part's length.
    if (!line.empty()) part.remove_prefix(std::min(part.find_first_not_of(" \t"), part.size()));
    line.append(part);
    // A backslash at the very end of the text has no line to join and stays in the result.
    if (!line.ends_with('\\') || text.empty()) return line;
    line.pop_back();
  }
}

// --------------------------------------------------------- the import file

void AppendQuotedName(std::string& out, std::string_view utf8) {
  out += '"';
  for (const char c : utf8) {
    // The key store holds no name with a line break; should one come, it
    // is written as regedit's escape and can never end the line.
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      // Testing single bytes is enough in UTF-8, because the bytes of a longer character are all
      // 0x80 or above and cannot look like a backslash or a quote.
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
  }
  out += '"';
}

void AppendKeyName(std::string& out, const std::vector<std::string>& path) {
  out += "HKEY_CURRENT_USER";
  for (const std::string& name : path) {
    out += '\\';
    // Names in headers are written without escapes, the form that ParseKeyPath expects after the
    // root's name.
    out += name;
  }
}

bool HasControlCharacter(std::string_view utf8) {
  for (const char c : utf8) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as control
    // characters without the cast.
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

// The value's data after "=". Strings are the text Windows would make of
// the CP932 bytes (a byte without a character becomes '?').
void AppendImportData(std::string& out, const RegistryValue& v) {
  if (!IsStringType(v.type)) {
    AppendDataForm(out, v.type, v.data);
    return;
  }
  const std::string utf8 =
      Cp932ToUtf8Lossy(std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size()));
  // The quoted form implies a terminating zero. Text stored without one therefore goes out as
  // bytes, or the import would add a zero that was not there.
  const bool terminated = !utf8.empty() && utf8.back() == '\0';
  if (v.type == kString && terminated &&
      !HasControlCharacter(std::string_view(utf8).substr(0, utf8.size() - 1))) {
    AppendQuotedName(out, std::string_view(utf8).substr(0, utf8.size() - 1));
    return;
  }
  // Unterminated text, text with control characters and the other string types are written as
  // UTF-16 bytes, undoing the conversion to CP932 that ParseData makes.
  std::u16string units;
  Utf8ToUtf16(utf8, units);  // the lossy form is always well formed
  AppendDataForm(out, v.type, BytesOfUnits(units));
}

}  // namespace

bool Utf8ToUtf16(std::string_view utf8, std::u16string& out) {
  out.clear();
  while (!utf8.empty()) {
    char32_t cp = 0;
    const std::size_t n = DecodeUtf8(utf8, cp);
    // On malformed input out keeps what was converted before it, so callers must look at the
    // result first.
    if (n == 0) return false;
    AppendUnit(out, cp);
    utf8.remove_prefix(n);
  }
  return true;
}

bool Utf16ToUtf8(std::u16string_view units, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      const bool pair =
          cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
      if (!pair) return false;
      // The low half is consumed here as well, so the loop moves on past the pair: 0xD83D and
      // 0xDE00 give 0x10000 + 0xF400 + 0x200, which is U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: U+3042 becomes E3 81 82.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return true;
}

std::optional<std::string> Utf16FileText(std::string_view bytes) {
  // The two bytes are the mark of little-endian UTF-16. The units start after them, at index 2,
  // and a single byte left at the end is ignored.
  if (!bytes.starts_with("\xFF\xFE")) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  std::string text;
  if (!Utf16ToUtf8(units, text)) return std::nullopt;
  return text;
}

std::vector<RegistryKey> ParseWineRegistry(std::string_view text, const KeyFilter& wanted) {
  std::vector<RegistryKey> keys;
  bool inWantedKey = false;
  while (!text.empty()) {
    const std::string line = NextLine(text);
    if (line.starts_with("[")) {
      auto path = ParseKeyPath(std::string_view(line).substr(1));
      // A header that cannot be parsed also ends the key before it, so the values that follow are
      // not added to the wrong key.
      inWantedKey = path && wanted(*path);
      if (inWantedKey) keys.push_back(RegistryKey{std::move(*path), {}});
    } else if (inWantedKey && (line.starts_with("\"") || line.starts_with("@="))) {
      // The key list is not empty here, because inWantedKey becomes true only together with a push
      // onto it.
      if (auto value = ParseValueLine(line)) keys.back().values.push_back(std::move(*value));
    }
  }
  return keys;
}

std::optional<std::string> StringValue(const RegistryKey& key, std::string_view name) {
  for (const RegistryValue& v : key.values) {
    if (!EqualsIgnoringAsciiCase(v.name, name) || !IsStringType(v.type) || v.data.empty()) continue;
    std::string_view cp932(reinterpret_cast<const char*>(v.data.data()), v.data.size());
    // Only one terminating zero is removed; further zeros, as in a list of strings, stay in the
    // text.
    if (cp932.ends_with('\0')) cp932.remove_suffix(1);
    std::string utf8;
    // If the bytes are not valid CP932, the search goes on to a later value of the same name.
    if (Cp932ToUtf8(cp932, utf8)) return utf8;
  }
  return std::nullopt;
}

std::string FormatRegeditImport(const std::vector<RegistryChange>& changes) {
  std::string text = "Windows Registry Editor Version 5.00\r\n";
  // It points into changes, which does not change during the loop, so no path is copied.
  const std::vector<std::string>* header = nullptr;  // the key the value lines go to
  for (const RegistryChange& change : changes) {
    switch (change.kind) {
      case RegistryChange::Kind::Delete:
        text += "\r\n[-";
        AppendKeyName(text, change.path);
        text += "]\r\n";
        // Without this reset, a Set for the same key as before would put its value line under the
        // deletion header instead of a header of its own.
        header = nullptr;
        break;
      case RegistryChange::Kind::Set:
        // Consecutive changes to one key share a header. The changes keep their order, so a
        // deletion followed by a Set builds the key anew.
        if (header == nullptr || *header != change.path) {
          text += "\r\n[";
          AppendKeyName(text, change.path);
          text += "]\r\n";
          header = &change.path;
        }
        if (change.value.name.empty()) {
          text += '@';
        } else {
          AppendQuotedName(text, change.value.name);
        }
        text += '=';
        AppendImportData(text, change.value);
        text += "\r\n";
        break;
    }
  }
  std::u16string units;
  Utf8ToUtf16(text, units);  // names and the lossy texts are well formed
  // The mark comes first, then each unit low byte first, so "A" is written as 41 00. Utf16FileText
  // reads the same layout.
  std::string bytes = "\xFF\xFE";
  for (const char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

}  // namespace ostrel::platform
