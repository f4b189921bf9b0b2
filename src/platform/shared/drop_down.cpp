/*
 * Picks the index for a new drop-down entry without inserting it.
 */
#include "platform/shared/drop_down.h"

#include <algorithm>

#include "core/ascii.h"

namespace ostrel::platform {

std::size_t DropDownInsertIndex(const std::vector<std::string>& entries, std::string_view entry,
                                bool sorted) {
  if (!sorted) return entries.size();
  // The binary search needs entries already in this order; "B" into "a", "b", "c" gives 2.
  const auto at = std::upper_bound(
      entries.begin(), entries.end(), entry,
      [](std::string_view a, const std::string& b) { return CompareIgnoringAsciiCase(a, b) < 0; });
  return static_cast<std::size_t>(at - entries.begin());
}

}  // namespace ostrel::platform
