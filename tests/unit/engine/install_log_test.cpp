// install.log: its byte layout, appends to an existing log, the readers over
// truncated and miscounted logs, and the rewrite after a voice removal.
#include "engine/install_log.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace ostrel::installer {
namespace {

using std::string_literals::operator""s;
using Entries = std::vector<std::string>;

class InstallLogTest : public testing::EngineTest {
 protected:
  static constexpr const char* kLog = "C:\\Game\\install.log";

  void SetUp() override { std::filesystem::create_directories(Host("c/Game")); }
  void WriteRun(const Entries& entries) {
    InstallLogWriter writer;
    ASSERT_TRUE(writer.Open(files, kLog));
    for (const std::string& e : entries) writer.Append(e);
    writer.Finish();
  }
  Entries Read() {
    Entries entries;
    EXPECT_TRUE(ReadLogEntries(files, kLog, entries));
    return entries;
  }
  std::string Bytes() { return EngineTest::Read("c/Game/install.log"); }
};

TEST_F(InstallLogTest, ThreeEntriesAreTheCountAndThreeZeroEndedPaths) {
  WriteRun({"a.exe", "data\\b.dat", "voice\\c.ogg"});
  EXPECT_EQ(Bytes(),
            "\x03\0\0\0"s
            "a.exe\0"s
            "data\\b.dat\0"s
            "voice\\c.ogg\0"s);
  EXPECT_EQ(Bytes().size(), 4u + 5 + 10 + 11 + 3);
  EXPECT_EQ(ReadLogCount(files, kLog), 3u);
  EXPECT_EQ(Read(), (Entries{"a.exe", "data\\b.dat", "voice\\c.ogg"}));
}

TEST_F(InstallLogTest, ASecondRunAppendsAndCountsOnFromTheStoredCount) {
  WriteRun({"a"});
  WriteRun({"b", "a"});  // a reinstall logs a file again
  EXPECT_EQ(Bytes(), "\x03\0\0\0a\0b\0a\0"s);
  WriteRun({});
  EXPECT_EQ(Bytes(), "\x03\0\0\0a\0b\0a\0"s);
}

// A run cut off inside a write left its last name without the zero byte:
// the next run ends that name first, so its own names stay whole.
TEST_F(InstallLogTest, AppendsAfterANameLeftUnendedKeepTheirOwnNames) {
  Write("c/Game/install.log", "\x01\0\0\0a\0data\\b.d"s);
  WriteRun({"c.exe"});
  EXPECT_EQ(Read(), (Entries{"a", "data\\b.d", "c.exe"}));
  EXPECT_EQ(ReadLogCount(files, kLog), 2u);
}

TEST_F(InstallLogTest, ReadersSplitTheBytesWhateverTheCountSays) {
  struct Case {
    std::string bytes;
    std::optional<std::uint32_t> count;
    Entries entries;
  };
  const Case cases[] = {
      // A crash before the first count update: the entries are all there.
      {"\0\0\0\0a\0b\0"s, 0u, {"a", "b"}},
      // A crash in the middle of an entry: the last one runs to the end.
      {"\x02\0\0\0a\0bc"s, 2u, {"a", "bc"}},
      {"\0\0\0\0"s, 0u, {}},
      {"\x01\0\0\0\0"s, 1u, {""}},
      // Too short for a count: no count, no entries.
      {"\x01\0"s, std::nullopt, {}},
      {""s, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    Write("c/Game/install.log", c.bytes);
    EXPECT_EQ(ReadLogCount(files, kLog), c.count) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Read(), c.entries) << ::testing::PrintToString(c.bytes);
  }
  std::filesystem::remove(Host("c/Game/install.log"));
  Entries none;
  EXPECT_FALSE(ReadLogEntries(files, kLog, none));
  EXPECT_EQ(ReadLogCount(files, kLog), std::nullopt);
}

TEST_F(InstallLogTest, AWriterStartsALogTooShortForACountAfresh) {
  Write("c/Game/install.log", "\x07\0"s);
  WriteRun({"a"});
  EXPECT_EQ(Bytes(), "\x01\0\0\0a\0"s);
}

TEST_F(InstallLogTest, TheRewriteKeepsOrderCountsTheKeptEntriesAndLeavesNothingBeside) {
  WriteRun({"a", "voice\\1.ogg", "b", "voice\\2.ogg", "c"});
  ASSERT_TRUE(RewriteLog(files, kLog, {"a", "b", "c"}));
  EXPECT_EQ(Bytes(), "\x03\0\0\0a\0b\0c\0"s);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("c/Game")), {}), 1);
  // An empty log is rewritten as the four bytes of a zero count.
  ASSERT_TRUE(RewriteLog(files, kLog, {}));
  EXPECT_EQ(Bytes(), "\0\0\0\0"s);
}

}  // namespace
}  // namespace ostrel::installer
