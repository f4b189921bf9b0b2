#include "platform/linux/case_folding.h"

#include <dirent.h>

#include "core/ascii.h"
#include "core/text.h"
#include "core/utf8.h"

namespace ostrel::platform {

std::u32string FoldName(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  while (!s.empty()) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(s, cp);
    if (length == 0) {
      out.push_back(0x110000 + static_cast<unsigned char>(s[0]));  // outside Unicode: never equals a letter
      s.remove_prefix(1);
      continue;
    }
    s.remove_prefix(length);
    if ((cp >= U'a' && cp <= U'z') || (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) ||
        (cp >= 0x430 && cp <= 0x44F) || (cp >= 0xFF41 && cp <= 0xFF5A) ||
        (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)) {
      cp -= 0x20;
    } else if (cp >= 0x450 && cp <= 0x45F) {
      cp -= 0x50;
    } else if (cp >= 0x2170 && cp <= 0x217F) {
      cp -= 0x10;
    }
    out.push_back(cp);
  }
  return out;
}

std::string ListingKey(std::string_view cp932) {
  std::string key(cp932);
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (IsCp932Lead(static_cast<unsigned char>(key[i]))) {
      ++i;
    } else {
      key[i] = AsciiUpper(key[i]);
    }
  }
  return key;
}

std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return std::nullopt;
  const std::u32string wanted = FoldName(name);
  std::optional<std::string> best;
  while (const dirent* e = readdir(dir)) {
    const std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    if (FoldName(entry) != wanted) continue;
    if (!best || entry < *best) best = std::string(entry);
  }
  closedir(dir);
  return best;
}

}  // namespace ostrel::platform
