#include "platform/gtk/font_faces.h"

#include <algorithm>
#include <array>

#include "core/ascii.h"

namespace ostrel::platform::gtk {
namespace {

struct FaceMapping {
  std::string_view face;  // as a template writes it, blanks and case aside
  std::string_view family;
};

// Both the Japanese and the Latin names of each face.
constexpr std::array<FaceMapping, 12> kFaces{{
    {"ＭＳゴシック", "IPAGothic"},
    {"MSGothic", "IPAGothic"},
    {"ＭＳＰゴシック", "IPAPGothic"},
    {"MSPGothic", "IPAPGothic"},
    {"MSUIGothic", "IPAPGothic"},
    {"ＭＳ明朝", "IPAMincho"},
    {"MSMincho", "IPAMincho"},
    {"ＭＳＰ明朝", "IPAPMincho"},
    {"MSPMincho", "IPAPMincho"},
    {"MSShellDlg", "IPAPGothic"},
    {"MSShellDlg2", "IPAPGothic"},
    {"MSSansSerif", "IPAPGothic"},
}};

// The face without blanks (ASCII and full-width) and with ASCII letters in
// upper case, so "ＭＳ Ｐゴシック" and "ms pgothic" compare as written above.
std::string Key(std::string_view face) {
  std::string key;
  constexpr std::string_view kWideBlank = "\u3000";
  for (std::size_t i = 0; i < face.size(); ++i) {
    if (face.substr(i, kWideBlank.size()) == kWideBlank) {
      i += kWideBlank.size() - 1;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(face[i]);
    if (c == ' ') continue;
    key.push_back(AsciiUpper(static_cast<char>(c)));
  }
  return key;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

}  // namespace

std::vector<std::string> FontFamiliesFor(std::string_view utf8Face) {
  const std::string key = Key(utf8Face);
  for (const FaceMapping& m : kFaces) {
    if (key == UpperAscii(m.face)) return {std::string(m.family)};
  }
  // A face name goes into CSS and Pango lists, where a quote or a comma
  // would end it: such a name is not asked for at all.
  const bool plain = !utf8Face.empty() && std::none_of(utf8Face.begin(), utf8Face.end(), [](char c) {
    return c == '"' || c == ',' || c == ';' || c == '\\' || c == '{' || c == '}';
  });
  if (!plain) return {"IPAPGothic"};
  return {std::string(utf8Face), "IPAPGothic"};
}

std::string CssFontFamilies(std::string_view utf8Face) {
  std::string css;
  for (const std::string& family : FontFamiliesFor(utf8Face)) {
    if (!css.empty()) css += ", ";
    css += "\"" + family + "\"";
  }
  return css;
}

int PointsToPixels(int points) {
  if (points <= 0) return 12;
  return (points * 96 + 36) / 72;
}

}  // namespace ostrel::platform::gtk
