#include "settings/profile.h"

#include <optional>
#include <string_view>
#include <vector>

#include "core/ascii.h"

namespace ostrel::settings {
namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// The value of key in section, or none when the section or the key is
// missing. The view points into text.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key) {
  ProfileScanner scanner(text);
  bool inSection = false;
  for (ProfileLine line; scanner.Next(line);) {
    if (line.kind == ProfileLine::Kind::Section) {
      // Only the first matching section counts: leaving it ends the search.
      if (inSection) return std::nullopt;
      inSection = ProfileNamesEqual(line.name, section);
      continue;
    }
    if (inSection && ProfileNamesEqual(line.name, key)) return line.value;
  }
  return std::nullopt;
}

bool Usable(const char* s) { return s != nullptr && s[0] != '\0'; }

// The value in the file's text; none for any failure.
std::optional<std::string_view> Lookup(std::optional<std::string_view> text, const char* section,
                                       const char* key) {
  if (!text || !Usable(section) || !Usable(key)) return std::nullopt;
  return FindValue(*text, section, key);
}

std::string_view TextOf(const std::vector<std::uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

// Names compare as Windows compares them for the ASCII range. Both sides are
// walked character by character, so the second byte of a double-byte
// character is compared exactly even when it happens to be a letter.
bool ProfileNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (IsCp932Lead(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

ProfileScanner::ProfileScanner(std::string_view text) : rest_(text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (rest_.substr(0, kBom.size()) == kBom) rest_.remove_prefix(kBom.size());
}

bool ProfileScanner::Next(ProfileLine& out) {
  while (!rest_.empty()) {
    const std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    ++number_;
    // A zero byte ends the line's content, as it would end a C string.
    line = Trim(line.substr(0, line.find('\0')));
    if (line.empty() || line.front() == ';') continue;

    if (line.front() == '[') {
      const std::size_t close = line.rfind(']');
      if (close == std::string_view::npos) continue;  // not a header: skipped
      out = {ProfileLine::Kind::Section, Trim(line.substr(1, close - 1)), {}, number_};
      return true;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = Trim(line.substr(0, eq));
    if (name.empty()) continue;
    out = {ProfileLine::Kind::Key, name, Unquote(Trim(line.substr(eq + 1))), number_};
    return true;
  }
  return false;
}

std::int32_t ParseProfileInt(std::string_view v) {
  bool negative = false;
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  // Unsigned arithmetic wraps the way the Windows conversion does, without
  // the undefined behaviour of a signed overflow.
  std::uint32_t n = 0;
  for (const char c : v) {
    if (c < '0' || c > '9') break;
    n = n * 10u + static_cast<std::uint32_t>(c - '0');
  }
  if (negative) n = 0u - n;
  return static_cast<std::int32_t>(n);
}

bool Profile::Hold(const char* path) {
  heldPath_.clear();
  held_.clear();
  if (!Usable(path) || !files_.ReadAll(path, held_)) return false;
  heldPath_ = path;
  return true;
}

std::optional<std::string_view> Profile::Read(const char* path, std::vector<std::uint8_t>& scratch) {
  if (!Usable(path)) return std::nullopt;
  if (!heldPath_.empty() && heldPath_ == path) return TextOf(held_);
  if (!files_.ReadAll(path, scratch)) return std::nullopt;
  return TextOf(scratch);
}

std::size_t Profile::GetString(const char* section, const char* key, const char* def, char* buf,
                               std::size_t size, const char* path) {
  if (buf == nullptr || size == 0) return 0;
  std::vector<std::uint8_t> data;
  if (const auto value = Lookup(Read(path, data), section, key)) {
    return CopyTextCut(buf, size, *value);
  }
  std::string_view fallback = def != nullptr ? def : "";
  while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
  return CopyTextCut(buf, size, fallback);
}

Text Profile::GetText(const char* section, const char* key, const char* def, const char* path) {
  Text t;
  GetString(section, key, def, t.data(), Text::kSize, path);
  return t;
}

std::int32_t Profile::GetInt(const char* section, const char* key, std::int32_t def, const char* path) {
  std::vector<std::uint8_t> data;
  const auto value = Lookup(Read(path, data), section, key);
  return value ? ParseProfileInt(*value) : def;
}

std::uint8_t Profile::GetCount8(const char* section, const char* key, std::uint8_t def, const char* path) {
  return static_cast<std::uint8_t>(GetInt(section, key, def, path) & 0xFF);
}

Text Profile::Get(const StringKey& key, const char* path) { return Get(key, key.section, path); }
std::int32_t Profile::Get(const IntKey& key, const char* path) { return Get(key, key.section, path); }
std::uint8_t Profile::Get(const ByteKey& key, const char* path) { return Get(key, key.section, path); }

Text Profile::Get(const StringKey& key, const char* section, const char* path) {
  // The size in the table never exceeds a Text; the cut keeps the value
  // exactly as long as the product's own buffer would.
  Text t;
  const std::size_t size = key.size < Text::kSize ? key.size : Text::kSize;
  GetString(section, key.key, key.def, t.data(), size, path);
  return t;
}
std::int32_t Profile::Get(const IntKey& key, const char* section, const char* path) {
  return GetInt(section, key.key, key.def, path);
}
std::uint8_t Profile::Get(const ByteKey& key, const char* section, const char* path) {
  return GetCount8(section, key.key, key.def, path);
}

}  // namespace ostrel::settings
