// Case rules of the ASCII range and hexadecimal digits: the letters fold and
// nothing else does, whatever locale the process runs in.
#include "core/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(AsciiCase, OnlyTheLettersFold) {
  struct Case {
    std::string a, b;
    int order;  // of a against b
  };
  const Case cases[] = {
      {"", "", 0},
      {"Setup", "sETUP", 0},
      {"AZ", "az", 0},
      // The neighbours of the letters do not fold: '@' and '[' before 'A'
      // and after 'Z', '`' and '{' around 'a'..'z'. Letters count as lower
      // case, so '_' (0x5F) and '[' come before every letter.
      {"@", "`", -1},
      {"[", "a", -1},
      {"_", "A", -1},
      {"z", "{", -1},
      {"Z", "{", -1},
      // Bytes above ASCII never fold (in Latin-1 0xC9 and 0xE9 are É and é)
      // and count as unsigned.
      {"\xC9", "\xE9", -1},
      {"\x7F", "\x80", -1},
      // A prefix comes first.
      {"key", "KEYS", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareIgnoringAsciiCase(c.a, c.b)), c.order) << c.a << " / " << c.b;
    EXPECT_EQ(Sign(CompareIgnoringAsciiCase(c.b, c.a)), -c.order) << c.b << " / " << c.a;
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.order == 0) << c.a << " / " << c.b;
  }
}

TEST(HexDigitValue, TakesBothCasesAndNothingAround) {
  const std::string digits = "0123456789abcdef";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    EXPECT_EQ(HexDigitValue(digits[i]), static_cast<int>(i));
    EXPECT_EQ(HexDigitValue(AsciiUpper(digits[i])), static_cast<int>(i));
  }
  for (const char c : std::string("/:@G`g x")) EXPECT_EQ(HexDigitValue(c), -1) << c;
}

}  // namespace
}  // namespace ostrel
