// Host names compared without regard to case, as Windows compares file
// names: a drive-form component whose exact name is missing on the host
// takes the entry of its folder that matches it this way, and a listing is
// sorted so that every run sees one order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::platform {

// The code points of a UTF-8 name with the letters CP932 has in both cases
// (Latin, full-width Latin, Greek, Cyrillic, Roman numerals) folded to upper
// case. Bytes that are not well-formed UTF-8 stay distinct from every letter.
std::u32string FoldName(std::string_view utf8);

// The sort key of a listing (CP932 names): single-byte letters without
// regard to case, then the bytes themselves; a double-byte character is
// taken whole, even when its second byte is a letter.
std::string ListingKey(std::string_view cp932);

// The entry of host folder whose name folds as name does; the first in byte
// order when several do; none when none does or the folder cannot be read.
std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name);

}  // namespace ostrel::platform
