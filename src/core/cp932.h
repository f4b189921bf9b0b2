// CP932 (Shift-JIS as Windows has it) and UTF-8 conversion.
//
// The core keeps every text as CP932 bytes, as the product's files hold them;
// our own message literals are written once in UTF-8 and converted when they
// are handed to the system. The conversions are the system's: the core
// declares them here and the code-page library of the platform defines them
// (ostrel_codepage, linked with the core: iconv's "CP932" table on Linux, the
// code-page functions of the system on Win32). Either keeps 0x5C a backslash
// and round-trips the Windows extensions.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"

namespace ostrel {

// Defined by the platform's code-page library.
// False when the input holds a sequence the other side cannot represent; out
// then holds what was converted before it.
bool Cp932ToUtf8(std::string_view cp932, std::string& out);
bool Utf8ToCp932(std::string_view utf8, std::string& out);

// Best-effort forms for display and logging: an unconvertible byte becomes '?'.
std::string Cp932ToUtf8Lossy(std::string_view cp932);

// Defined in the core.
// One of our UTF-8 message literals as the CP932 text the system shows.
// Literals are chosen to be representable and short; a literal that is not
// is a programming error.
Text Msg(std::string_view utf8Literal);

}  // namespace ostrel
