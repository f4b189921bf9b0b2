/*
 * Turns registry keys and their values into an editable text and back. FormatRegistryText writes a
 * header line for each key with its values below; ParseRegistryText goes line by line, each line
 * read through a LineReader that eats its text from the front and keeps the error message. A value
 * belongs to the last header above it, so the order of lines matters. Strings are written quoted
 * only when the parser would rebuild the same bytes, and as hexadecimal otherwise.
 */
#include "platform/linux/registry_text.h"

#include <optional>

#include "core/ascii.h"
#include "core/byte_order.h"
#include "core/cp932.h"
#include "platform/platform.h"

namespace ostrel::platform {
namespace {

constexpr std::string_view kRootName = "HKEY_CURRENT_USER";
constexpr char kHex[] = "0123456789abcdef";

// Escapes just what LineReader::Quoted undoes: C:\a is written as "C:\\a". Going byte by byte is
// fine for UTF-8, where no byte of a multi-byte character is below 0x80.
void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

void AppendBytes(std::string& out, const std::vector<std::uint8_t>& data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i != 0) out += ',';
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 0xF];
  }
}

// The text of a string value when it has one that reads back to the same
// bytes.
std::optional<std::string> StringText(const std::vector<std::uint8_t>& data) {
  // The quoted form stands for text plus exactly one closing null, which ParseValue adds again.
  // The bytes 41 00 give "A", while 41 alone or 41 00 00 must take the hexadecimal form to keep
  // their length.
  if (data.empty() || data.back() != 0) return std::nullopt;
  const std::string_view cp932(reinterpret_cast<const char*>(data.data()), data.size() - 1);
  if (cp932.find('\0') != std::string_view::npos) return std::nullopt;
  std::string utf8;
  std::string back;
  // A line break would end the line early for the parser. The comparison with the original bytes
  // catches characters that CP932 holds under two codes, where the way back may pick the other
  // one.
  if (!Cp932ToUtf8(cp932, utf8) || HasLineBreak(utf8) || !Utf8ToCp932(utf8, back) || back != cp932) {
    return std::nullopt;
  }
  return utf8;
}

void AppendValue(std::string& out, const RegistryValue& v) {
  AppendQuoted(out, v.name);
  out += '=';
  if (v.type == static_cast<std::uint32_t>(KeyStore::ValueType::String)) {
    if (const auto text = StringText(v.data)) {
      AppendQuoted(out, *text);
      return;
    }
  }
  AppendDataForm(out, v.type, v.data);
}

// A cursor over one line of the text form.
struct LineReader {
  // What is still unread of the line. After a failure it may stand anywhere in the line, so
  // callers give the line up.
  std::string_view rest;
  // Set by Quoted and Bytes when they fail; Take and HexNumber leave the wording to their caller.
  std::string error;

  // Consumes prefix only on a match, so alternatives can be tried one after another. A rest
  // shorter than prefix simply does not match.
  bool Take(std::string_view prefix) {
    if (rest.substr(0, prefix.size()) != prefix) return false;
    rest.remove_prefix(prefix.size());
    return true;
  }

  // A double-quoted string with \\ and \" escapes.
  bool Quoted(std::string& out) {
    out.clear();
    if (!Take("\"")) {
      error = "expected a double quote";
      return false;
    }
    while (!rest.empty()) {
      const char c = rest.front();
      rest.remove_prefix(1);
      if (c == '"') return true;
      if (c == '\\') {
        if (rest.empty() || (rest.front() != '\\' && rest.front() != '"')) {
          error = "a backslash must be followed by \\ or \" inside quotes";
          return false;
        }
        out += rest.front();
        rest.remove_prefix(1);
        continue;
      }
      out += c;
    }
    error = "missing closing double quote";
    return false;
  }

  // 1 to maxDigits hexadecimal digits.
  bool HexNumber(std::size_t maxDigits, std::uint32_t& value) {
    value = 0;
    std::size_t n = 0;
    // The loop may read one digit beyond maxDigits, which is how a number that is too long is
    // noticed: with a limit of 2, "123" stops at n = 3 and is refused rather than read as 12 with
    // a 3 left over. The rest is untouched on failure.
    while (n < rest.size() && n <= maxDigits) {
      const int d = HexDigitValue(rest[n]);
      if (d < 0) break;
      value = (value << 4) | static_cast<std::uint32_t>(d);
      ++n;
    }
    if (n == 0 || n > maxDigits) return false;
    rest.remove_prefix(n);
    return true;
  }

  bool Bytes(std::vector<std::uint8_t>& out) {
    out.clear();
    // No bytes at all is a valid value, as in a bare "hex:". After a comma, however, another byte
    // must follow, so a trailing comma is an error.
    if (rest.empty()) return true;
    for (;;) {
      std::uint32_t b = 0;
      if (!HexNumber(2, b)) {
        error = "expected a byte as two hexadecimal digits";
        return false;
      }
      out.push_back(static_cast<std::uint8_t>(b));
      if (rest.empty()) return true;
      if (!Take(",")) {
        error = "expected a comma between bytes";
        return false;
      }
    }
  }
};

// A UTF-8 name as stored, or an error when the program could never name it.
// The program names keys and values in CP932, and the store keeps the UTF-8
// of those bytes; a character CP932 holds only as a look-alike (a yen sign
// that becomes a backslash, a pound sign that becomes the full-width one)
// would make a name no CP932 text reaches, or a path of two keys.
bool CheckName(const std::string& utf8, std::string& error) {
  std::string cp932;
  std::string back;
  if (Utf8ToCp932(utf8, cp932) && cp932.find('\0') == std::string::npos && Cp932ToUtf8(cp932, back) &&
      back == utf8) {
    return true;
  }
  error = "name \"" + utf8 + "\" is not UTF-8 text that CP932 can hold";
  return false;
}

bool ParseValue(LineReader& line, RegistryValue& v) {
  if (!line.Quoted(v.name) || !CheckName(v.name, line.error)) return false;
  if (!line.Take("=")) {
    line.error = "expected = after the value name";
    return false;
  }
  if (line.rest.substr(0, 1) == "\"") {
    std::string utf8;
    std::string cp932;
    if (!line.Quoted(utf8)) return false;
    if (!Utf8ToCp932(utf8, cp932) || cp932.find('\0') != std::string::npos) {
      line.error = "string is not UTF-8 text that CP932 can hold";
      return false;
    }
    v.type = static_cast<std::uint32_t>(KeyStore::ValueType::String);
    v.data.assign(cp932.begin(), cp932.end());
    // Puts back the closing null that StringText left off; a null inside the text was refused
    // above, as it would end the string early.
    v.data.push_back(0);
  } else if (line.Take("dword:")) {
    std::uint32_t n = 0;
    if (!line.HexNumber(8, n)) {
      line.error = "expected up to 8 hexadecimal digits after dword:";
      return false;
    }
    v.type = static_cast<std::uint32_t>(KeyStore::ValueType::Dword);
    v.data.resize(4);
    // The data is kept in little-endian order whatever the host's: dword:1 becomes the bytes 01 00
    // 00 00.
    WriteLe32(v.data.data(), n);
  } else if (line.Take("hex:")) {
    v.type = static_cast<std::uint32_t>(KeyStore::ValueType::Binary);
    if (!line.Bytes(v.data)) return false;
  } else if (line.Take("hex(")) {
    // Takes any type number, the known ones included. A Dword whose data is not four bytes long is
    // written in this form and so keeps its bytes.
    if (!line.HexNumber(8, v.type) || !line.Take("):")) {
      line.error = "expected hex(TYPE): with TYPE in hexadecimal";
      return false;
    }
    if (!line.Bytes(v.data)) return false;
  } else {
    line.error = "expected \"text\", dword:, hex: or hex(TYPE): after =";
    return false;
  }
  // Blanks at the line's end are already gone, so anything left, even a comment after the value,
  // is an error.
  if (!line.rest.empty()) {
    line.error = "unexpected text after the value";
    return false;
  }
  return true;
}

bool ParseHeader(LineReader& line, RegistryKey& key) {
  if (line.rest.size() < 2 || line.rest.back() != ']') {
    line.error = "a key header must end with ]";
    return false;
  }
  std::string_view path = line.rest.substr(1, line.rest.size() - 2);
  const std::size_t sep = path.find('\\');
  if (CompareIgnoringAsciiCase(path.substr(0, sep), kRootName) != 0) {
    line.error = "a key path must begin with HKEY_CURRENT_USER";
    return false;
  }
  key.path.clear();
  // From here path is either empty or starts with a backslash, which lets the loop drop one
  // character each round. For "\Software\X" it yields Software, then X; a trailing or doubled
  // backslash yields an empty name and fails. The root alone leaves key.path empty.
  path.remove_prefix(sep == std::string_view::npos ? path.size() : sep);
  while (!path.empty()) {
    path.remove_prefix(1);  // the separator
    const std::size_t next = path.find('\\');
    std::string name(path.substr(0, next));
    if (name.empty()) {
      line.error = "empty key name in the path";
      return false;
    }
    if (!CheckName(name, line.error)) return false;
    key.path.push_back(std::move(name));
    path.remove_prefix(next == std::string_view::npos ? path.size() : next);
  }
  return true;
}

}  // namespace

void AppendDataForm(std::string& out, std::uint32_t type, const std::vector<std::uint8_t>& data) {
  // The short form has no room for a length, so it is used for exactly four bytes. It has a fixed
  // eight digits: 10 becomes dword:0000000a.
  if (type == static_cast<std::uint32_t>(KeyStore::ValueType::Dword) && data.size() == 4) {
    out += "dword:";
    const std::uint32_t n = ReadLe32(data.data());
    for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(n >> shift) & 0xF];
    return;
  }
  if (type == static_cast<std::uint32_t>(KeyStore::ValueType::Binary)) {
    out += "hex:";
  } else {
    out += "hex(";
    char num[16];
    int n = 0;
    std::uint32_t t = type;
    // Digits come out lowest first and are then written in reverse. Testing after the first round
    // makes type 0 give "hex(0):" instead of empty brackets; 32 bits need at most 8 places of num.
    do {
      num[n++] = kHex[t & 0xF];
      t >>= 4;
    } while (t != 0);
    while (n > 0) out += num[--n];
    out += "):";
  }
  AppendBytes(out, data);
}

std::string FormatRegistryText(const std::vector<RegistryKey>& keys) {
  std::string out;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k != 0) out += '\n';
    out += '[';
    out += kRootName;
    for (const std::string& name : keys[k].path) {
      out += '\\';
      out += name;
    }
    // The header is written even for a key without values, so empty keys survive the way through
    // the text.
    out += "]\n";
    for (const RegistryValue& v : keys[k].values) {
      AppendValue(out, v);
      out += '\n';
    }
  }
  return out;
}

bool ParseRegistryText(std::string_view text, const std::string& fileName, std::vector<RegistryKey>& out,
                       std::string& error) {
  out.clear();
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  std::size_t lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    const std::size_t end = text.find('\n');
    LineReader line{text.substr(0, end), {}};
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Removes the carriage return of files with Windows line ends. Blanks that belong to a string
    // are not at risk, since its closing quote stands after them.
    while (!line.rest.empty() &&
           (line.rest.back() == '\r' || line.rest.back() == ' ' || line.rest.back() == '\t')) {
      line.rest.remove_suffix(1);
    }
    if (line.rest.empty() || line.rest.front() == ';') continue;

    bool ok = false;
    if (line.rest.front() == '[') {
      // The key is added before its header is parsed and filled in place. A path that appears
      // twice gives two entries; nothing is merged here.
      out.emplace_back();
      ok = ParseHeader(line, out.back());
    } else if (line.rest.front() == '"') {
      RegistryValue v;
      if (out.empty()) {
        line.error = "a value before the first [key] header";
      } else {
        ok = ParseValue(line, v);
        if (ok) out.back().values.push_back(std::move(v));
      }
    } else {
      line.error = "expected [key], \"name\"=value or a blank line";
    }
    if (!ok) {
      // Skipped lines are counted too, so the number matches an editor's, as in "a.reg:3: expected
      // = after the value name".
      error = fileName + ":" + std::to_string(lineNo) + ": " + line.error;
      // Drops the keys read so far, so that a caller never gets half a file.
      out.clear();
      return false;
    }
  }
  return true;
}

}  // namespace ostrel::platform
