// The order of a drop-down list, the same on every backend.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::platform {

// Where a new entry (CP932) goes in a drop-down list: at the end of an
// unsorted list; in a sorted one (the template's sorted style) after every
// entry that does not sort after it, ASCII letters without regard to case
// and then byte by byte, so equal entries keep the order they came in.
std::size_t DropDownInsertIndex(const std::vector<std::string>& entries, std::string_view entry, bool sorted);

}  // namespace ostrel::platform
