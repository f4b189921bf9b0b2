// Command lines split into arguments by the rules Windows programs use, so
// that the command lines the program builds for itself (every path quoted)
// give their paths back whole on every system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The arguments of a command line by the rules of the Windows C runtime
// (CommandLineToArgvW): blanks and tabs separate arguments outside double
// quotes; 2n backslashes before a quote give n backslashes and the quote
// opens or closes a quoted part, 2n+1 give n backslashes and a literal
// quote; other backslashes are literal; "" inside a quoted part is a literal
// quote. The program name, the first argument, is taken without escapes: up
// to the next blank, or between quotes when it starts with one.
// A CP932 double-byte character is taken whole (its trail byte may be 0x5C
// without being a backslash).
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The first argument of a text that holds no program name (the text after
// it, as WinMain gets it), by the rules of every argument after the
// program name; empty for a blank text.
std::string FirstArgument(std::string_view arguments);

}  // namespace ostrel
