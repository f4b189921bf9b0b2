// Reading UTF-8: our own texts, host names and scripts are UTF-8 where the
// product's are CP932.
#pragma once

#include <cstddef>
#include <string_view>

namespace ostrel {

// The well-formed UTF-8 sequence that s starts with: its length (1 to 4) and
// its code point. 0 when s is empty or does not start with one: a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate or
// a code point beyond U+10FFFF.
std::size_t DecodeUtf8(std::string_view s, char32_t& codePoint);

// Whether the whole of s is well-formed UTF-8.
bool IsUtf8(std::string_view s);

}  // namespace ostrel
