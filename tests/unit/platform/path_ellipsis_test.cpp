// Shortening a path with "..." in its middle, measured here in characters.
#include "platform/shared/path_ellipsis.h"

#include <gtest/gtest.h>

namespace ostrel::platform {
namespace {

// One unit a character, whatever its UTF-8 length.
int Characters(std::string_view s) {
  int n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(ShortenPath, KeepsTheLastComponentAndAsMuchOfTheStartAsFits) {
  struct Case {
    const char* path;
    int width;
    const char* shown;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Game", 21, "C:\\Program Files\\Game"},  // fits exactly
      {"C:\\Program Files\\Game", 20, "C:\\Program F...\\Game"},
      {"C:\\Program Files\\Game", 9, "C...\\Game"},
      {"C:\\Program Files\\Game", 8, "...\\Game"},
      {"C:\\Program Files\\Game", 7, "...Game"},  // not even the last component: its end
      {"C:\\Program Files\\Game", 2, "..."},
      {"NoSeparatorAtAll", 10, "...orAtAll"},
      {"C:\\ゲーム\\新しいフォルダ", 12, "C...\\新しいフォルダ"},
      {"C:\\ゲーム\\新しいフォルダ", 9, "...しいフォルダ"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShortenPath(c.path, c.width, Characters), c.shown) << c.path << " " << c.width;
}

}  // namespace
}  // namespace ostrel::platform
