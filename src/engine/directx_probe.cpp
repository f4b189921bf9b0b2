/*
 * Turns the text of a DirectX requirement into a number that can be compared with the level the
 * platform's service reports.
 */
#include "engine/directx_probe.h"

namespace ostrel::installer {

std::uint32_t ProbeDirectXVersion(platform::DirectX& directx) { return directx.Level(); }

std::uint32_t ParseDirectXRequirement(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // The bound on i + 1 keeps the look ahead inside the text; a lone "0" goes to the loop as a
  // digit.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  std::uint32_t level = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      // "0x700 or later" ends here at the blank with 0x700.
      break;
    }
    // More digits than a level has saturate rather than wrap.
    level = level > 0x0FFFFFFFu ? 0xFFFFFFFFu : (level << 4) | digit;
  }
  return level;
}

}  // namespace ostrel::installer
