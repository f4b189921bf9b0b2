/*
 * Decodes UTF-8 strictly, one sequence at a time; IsUtf8 walks a whole string by dropping each
 * decoded sequence until nothing is left or a decode gives 0.
 */
#include "core/utf8.h"

namespace ostrel {

std::size_t DecodeUtf8(std::string_view s, char32_t& codePoint) {
  if (s.empty()) return 0;
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t least = 0;  // the smallest code point that needs this length
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto trail = static_cast<unsigned char>(s[k]);
    if ((trail & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (trail & 0x3F);
  }
  // The bit masks alone let overlong forms through: C1 BF decodes to 0x7F, below the 0x80 that two
  // bytes need, and is refused here. A refusal leaves codePoint unwritten.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  codePoint = cp;
  return length;
}

bool IsUtf8(std::string_view s) {
  while (!s.empty()) {
    char32_t cp = 0;
    const std::size_t n = DecodeUtf8(s, cp);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

}  // namespace ostrel
