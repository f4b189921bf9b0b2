#include "platform/pango/font_faces.h"

#include "core/ascii.h"

#include <algorithm>
#include <array>

namespace ostrel::platform {
namespace {

struct FaceMapping {
  std::string_view key;  // the face as Key() writes it
  std::string_view family;
};

// Both the Japanese and the Latin names of each face.
constexpr std::array<FaceMapping, 12> kFaces{{
    {"MSゴシック", "IPAGothic"},
    {"MSGOTHIC", "IPAGothic"},
    {"MSPゴシック", "IPAPGothic"},
    {"MSPGOTHIC", "IPAPGothic"},
    {"MSUIGOTHIC", "IPAPGothic"},
    {"MS明朝", "IPAMincho"},
    {"MSMINCHO", "IPAMincho"},
    {"MSP明朝", "IPAPMincho"},
    {"MSPMINCHO", "IPAPMincho"},
    {"MSSHELLDLG", "IPAPGothic"},
    {"MSSHELLDLG2", "IPAPGothic"},
    {"MSSANSSERIF", "IPAPGothic"},
}};

// The face without blanks, with full-width ASCII (U+FF01..U+FF5E) turned
// into ASCII and ASCII letters in upper case.
std::string Key(std::string_view face) {
  std::string key;
  for (std::size_t i = 0; i < face.size(); ++i) {
    const auto c = static_cast<unsigned char>(face[i]);
    if (c == 0xE3 && face.substr(i, 3) == "\u3000") {  // the full-width blank
      i += 2;
      continue;
    }
    if (c == 0xEF && i + 2 < face.size()) {
      const auto c1 = static_cast<unsigned char>(face[i + 1]);
      const auto c2 = static_cast<unsigned char>(face[i + 2]);
      const unsigned cp = ((c & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
      if (cp >= 0xFF01 && cp <= 0xFF5E) {
        key.push_back(AsciiUpper(static_cast<char>(cp - 0xFF01 + 0x21)));
        i += 2;
        continue;
      }
    }
    if (c == ' ') continue;
    key.push_back(AsciiUpper(static_cast<char>(c)));
  }
  return key;
}

}  // namespace

std::vector<std::string> FontFamiliesFor(std::string_view utf8Face) {
  const std::string key = Key(utf8Face);
  for (const FaceMapping& m : kFaces) {
    if (key == m.key) return {std::string(m.family)};
  }
  // A face name goes into CSS and Pango lists, where a quote or a comma
  // would end it: such a name is not asked for at all.
  const bool plain = !utf8Face.empty() && std::none_of(utf8Face.begin(), utf8Face.end(), [](char c) {
    return c == '"' || c == ',' || c == ';' || c == '\\' || c == '{' || c == '}';
  });
  if (!plain) return {"IPAPGothic"};
  return {std::string(utf8Face), "IPAPGothic"};
}

std::string FontFamilyList(std::string_view utf8Face) {
  std::string list;
  for (const std::string& family : FontFamiliesFor(utf8Face)) {
    if (!list.empty()) list += ",";
    list += family;
  }
  return list;
}

}  // namespace ostrel::platform
