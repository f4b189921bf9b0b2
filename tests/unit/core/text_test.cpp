// The fixed 260-byte buffers: nothing may be written past them, a copy or a
// join that does not fit is refused and leaves the buffer as it was.
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

// "ソ" in CP932: its trail byte is 0x5C, the byte of a backslash.
const std::string kSo = "\x83\x5C";

TEST(CopyText, FitsUpTo259BytesAndRefuses260) {
  Text t;
  ASSERT_TRUE(t.Assign("old"));
  EXPECT_TRUE(t.Assign(std::string(259, 'a')));
  EXPECT_EQ(t.size(), 259u);

  ASSERT_TRUE(t.Assign("old"));
  EXPECT_FALSE(t.Assign(std::string(260, 'b')));
  EXPECT_EQ(t, "old");

  char small[4] = {'x', 'y', 'z', '\0'};
  EXPECT_FALSE(CopyText(small, 0, "a"));
  EXPECT_FALSE(CopyText(small, 4, "abcd"));
  EXPECT_STREQ(small, "xyz");
  EXPECT_TRUE(CopyText(small, 4, "abc"));
  EXPECT_STREQ(small, "abc");
  // An empty view without a pointer behind it is an empty text.
  EXPECT_TRUE(CopyText(small, 4, std::string_view()));
  EXPECT_STREQ(small, "");
  small[0] = 'x';
  EXPECT_EQ(CopyTextCut(small, 4, std::string_view()), 0u);
  EXPECT_STREQ(small, "");
}

TEST(JoinPath, JoinsWithABackslashAndRefusesWhatDoesNotFit) {
  struct Case {
    std::size_t parent, child;
    bool fits;
  };
  // parent + "\" + child must leave room for the terminating zero.
  const Case cases[] = {{100, 158, true}, {258, 0, true},  {0, 258, true}, {100, 159, false},
                        {259, 0, false},  {0, 259, false}, {300, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.parent) + " + " + std::to_string(c.child));
    Path p;
    ASSERT_TRUE(p.Assign("C:\\old"));
    const std::string parent(c.parent, 'p'), child(c.child, 'c');
    EXPECT_EQ(p.Join(parent, child), c.fits);
    if (c.fits) {
      EXPECT_EQ(p, parent + "\\" + child);
    } else {
      EXPECT_EQ(p, "C:\\old");
    }
  }
}

TEST(JoinPath, AFolderJoinedOntoItself) {
  Path p;
  ASSERT_TRUE(p.Assign("C:\\Games"));
  ASSERT_TRUE(p.Join(p.view(), "Save"));
  EXPECT_EQ(p, "C:\\Games\\Save");
  ASSERT_TRUE(p.Join("D:", p.view()));
  EXPECT_EQ(p, "D:\\C:\\Games\\Save");

  char buf[8];
  EXPECT_FALSE(JoinPath(buf, 0, "", ""));
  EXPECT_TRUE(JoinPath(buf, sizeof buf, "ab", "cdef"));
  EXPECT_STREQ(buf, "ab\\cdef");
  EXPECT_FALSE(JoinPath(buf, sizeof buf, "ab", "cdefg"));
  EXPECT_STREQ(buf, "ab\\cdef");
}

TEST(CopyTextCut, NeverSplitsADoubleByteCharacter) {
  struct Case {
    std::string src;
    std::size_t expected;
  };
  const Case cases[] = {
      // The character would need bytes 258 and 259: byte 259 is the zero's.
      {std::string(258, 'a') + kSo, 258},
      {std::string(257, 'a') + kSo, 259},
      {std::string(257, 'a') + kSo + "b", 259},
      {std::string(259, 'a') + "b", 259},
      // A lead byte without its trail at the end of the input is dropped.
      {"abc\x83", 3},
      {kSo + kSo, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src.size());
    char buf[kTextSize + 8];
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(CopyTextCut(buf, kTextSize, c.src), c.expected);
    EXPECT_EQ(std::string(buf), c.src.substr(0, c.expected));
    EXPECT_EQ(buf[kTextSize], 'Z') << "wrote past the buffer";
  }
  EXPECT_EQ(Text::Cut(std::string(400, 'x')).size(), 259u);

  char tiny[3];
  EXPECT_EQ(CopyTextCut(tiny, 3, "a" + kSo), 1u);
  EXPECT_STREQ(tiny, "a");
  EXPECT_EQ(CopyTextCut(tiny, 1, "abc"), 0u);
  EXPECT_STREQ(tiny, "");
}

}  // namespace
}  // namespace ostrel
