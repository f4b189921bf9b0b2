/*
 * Compares byte strings after folding both sides through AsciiLower, for equality or for order.
 */
#include "core/ascii.h"

#include <algorithm>

namespace ostrel {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The four-iterator form also returns false when the lengths differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

int CompareIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned, so a byte such as 0x83 sorts after 'z' even where char is signed.
    const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
    const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace ostrel
