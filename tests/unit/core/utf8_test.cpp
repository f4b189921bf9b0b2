// UTF-8 decoding at the edges of each sequence length and of what Unicode
// allows.
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

TEST(DecodeUtf8, TakesWellFormedSequencesAndRefusesTheRest) {
  struct Case {
    std::string bytes;
    std::size_t length;  // 0: refused
    char32_t codePoint;
  };
  const Case cases[] = {
      {std::string(1, '\0'), 1, 0},
      {"\x7F", 1, 0x7F},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xEE\x80\x80", 3, 0xE000},
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xE3\x81\x82z", 3, 0x3042},  // only the first character
      {"", 0, 0},
      {"\x80", 0, 0},      // a continuation byte on its own
      {"\xC1\xBF", 0, 0},  // overlong forms
      {"\xE0\x9F\xBF", 0, 0},
      {"\xF0\x8F\xBF\xBF", 0, 0},
      {"\xED\xA0\x80", 0, 0},  // surrogates
      {"\xED\xBF\xBF", 0, 0},
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
      {"\xF8\x88\x80\x80\x80", 0, 0},
      {"\xE3\x81", 0, 0},  // cut short
      {"\xE3\x81z", 0, 0},
  };
  for (const Case& c : cases) {
    char32_t cp = 0xFFFFFFFF;
    EXPECT_EQ(DecodeUtf8(c.bytes, cp), c.length) << testing::PrintToString(c.bytes);
    if (c.length != 0) {
      EXPECT_EQ(cp, c.codePoint) << testing::PrintToString(c.bytes);
    }
  }
}

TEST(IsUtf8, HoldsForTheWholeText) {
  EXPECT_TRUE(IsUtf8(""));
  EXPECT_TRUE(IsUtf8("ascii and \xE6\x97\xA5\xE6\x9C\xAC"));
  EXPECT_FALSE(IsUtf8("good, then \xC3\x28"));
  EXPECT_FALSE(IsUtf8("\xE6\x97\xA5\xE6\x9C"));  // the last character cut short
}

}  // namespace
}  // namespace ostrel
