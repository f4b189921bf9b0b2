// A path too long for its control, shortened with "..." in its middle.
//
// Windows draws such a path with DT_PATH_ELLIPSIS: it keeps as much as it
// can of the last component (from the last backslash on) and of the start,
// and puts "..." between them. Backends without that drawing flag shorten
// the text themselves before showing it; the measure is theirs (pixels of
// the control's font).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ostrel::platform {

// utf8 itself when width(utf8) <= maxWidth; else start + "..." + end, with
// the longest start that fits before the whole last component, or, when not
// even "..." and that component fit, "..." and the longest end of it that
// does. Never splits a UTF-8 character.
std::string ShortenPath(std::string_view utf8, int maxWidth,
                        const std::function<int(std::string_view)>& width);

}  // namespace ostrel::platform
