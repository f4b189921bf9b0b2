// CP932 <-> UTF-8 through iconv: the Windows extensions round-trip, 0x5C is a
// backslash (not a yen sign), and what cannot be converted is reported.
#include "core/cp932.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

TEST(Cp932, RoundTripsTheWindowsCharacters) {
  struct Case {
    const char* utf8;
    const char* cp932;
  };
  const Case cases[] = {
      {"～", "\x81\x60"},
      {"①", "\x87\x40"},
      {"ⅰ", "\xFA\x40"},
      {"ＭＳ ゴシック", "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E"},
      {"┣┗├└", "\x84\xB0\x84\xAF\x84\xA5\x84\xA4"},
      {"■□●◇○", "\x81\xA1\x81\xA0\x81\x9C\x81\x9E\x81\x9B"},
      {"セーブ", "\x83\x5A\x81\x5B\x83\x75"},
      {"C:\\ソ表\\a~b", "C:\\\x83\x5C\x95\x5C\\a~b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string cp, back;
    ASSERT_TRUE(Utf8ToCp932(c.utf8, cp));
    EXPECT_EQ(cp, c.cp932);
    ASSERT_TRUE(Cp932ToUtf8(cp, back));
    EXPECT_EQ(back, c.utf8);
  }
}

TEST(Cp932, BackslashStaysABackslash) {
  std::string utf8;
  ASSERT_TRUE(Cp932ToUtf8("\x5C\x7E", utf8));
  EXPECT_EQ(utf8, "\\~");
  // The full-width forms are characters of their own.
  ASSERT_TRUE(Cp932ToUtf8("\x81\x5F", utf8));
  EXPECT_EQ(utf8, "＼");
}

TEST(Cp932, ReportsWhatCannotBeConverted) {
  std::string out;
  EXPECT_FALSE(Utf8ToCp932("ab\xC3\xA9", out));  // é has no CP932 code
  EXPECT_EQ(out, "ab");
  EXPECT_FALSE(Utf8ToCp932("\xF0\x9F\x98\x80", out));
  EXPECT_FALSE(Utf8ToCp932("\xFF", out));       // not UTF-8 at all
  EXPECT_FALSE(Cp932ToUtf8("a\x81\x20", out));  // lead byte with no valid trail
  EXPECT_EQ(out, "a");
  EXPECT_FALSE(Cp932ToUtf8("a\x83", out));  // cut in the middle of a character
  // Single bytes without a character (Windows' own table passes them through
  // as private code points; every build refuses them alike).
  for (const char* lone : {"\x80", "\xA0", "\xFD", "\xFE", "\xFF"}) {
    EXPECT_FALSE(Cp932ToUtf8(lone, out)) << int{static_cast<unsigned char>(*lone)};
  }
  EXPECT_TRUE(Cp932ToUtf8("\x81\x80", out));  // 0x80 as a trail byte is a character: ÷
  EXPECT_EQ(out, "÷");
  EXPECT_FALSE(Utf8ToCp932("\xC2\x80", out));      // U+0080
  EXPECT_FALSE(Utf8ToCp932("\xEF\xA3\xB0", out));  // U+F8F0

  EXPECT_EQ(Cp932ToUtf8Lossy("a\x81\x20z"), "a? z");
  EXPECT_EQ(Cp932ToUtf8Lossy("\x83\x5A\x83"), "セ?");
}

TEST(Cp932, MessageLiteralsBecomeCp932Text) { EXPECT_EQ(Msg("セーブ"), "\x83\x5A\x81\x5B\x83\x75"); }

}  // namespace
}  // namespace ostrel
