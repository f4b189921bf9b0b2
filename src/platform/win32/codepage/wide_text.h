// Text at the seam of the Windows API: every call with text takes the W
// function, and the program converts its texts to and from UTF-16 itself,
// with code page 932 for the CP932 texts of the core and UTF-8 for host
// texts (the automation's paths), so that what the system sees does not
// depend on the ANSI code page of the Windows it runs on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::wide {

// CP932 bytes as UTF-16, as a Japanese Windows turns them into characters;
// none when the bytes hold a sequence code page 932 has no character for
// (a lead byte without its trail, or the single bytes 0x80, 0xA0 and 0xFD
// to 0xFF, which Windows would pass through as private code points).
std::optional<std::wstring> Cp932ToWide(std::string_view cp932);
// UTF-16 as CP932; none when a character has no CP932 form (never a '?' or
// a look-alike in its place).
std::optional<std::string> WideToCp932(std::wstring_view wide);

// A path the system gave (the temporary folder, the module's own path) as
// CP932: its short form when the long one has a character without a CP932
// form (a user name of another script); none when neither has one.
std::optional<std::string> SystemPathToCp932(const std::wstring& path);

// UTF-8 and UTF-16; none for an ill-formed sequence.
std::optional<std::wstring> Utf8ToWide(std::string_view utf8);
std::optional<std::string> WideToUtf8(std::wstring_view wide);

// For texts that are only shown (box and window texts): the CP932 text as
// UTF-16 with a '?' for each byte that has no character, never nothing.
std::wstring Cp932ToWideForDisplay(std::string_view cp932);

}  // namespace ostrel::wide
