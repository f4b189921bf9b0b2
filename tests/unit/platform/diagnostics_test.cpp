// The log and the DirectX level of the Linux backends: what OSTREL_LOG,
// OSTREL_TRACE and OSTREL_DIRECTX turn into.
#include "platform/shared/diagnostics.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "scoped_env.h"
#include "scratch_folder.h"

namespace ostrel::platform {
namespace {

using testing::ReadHostFile;
using testing::ScopedEnv;
using testing::ScratchFolder;
using testing::WriteHostFile;

TEST(ParseDirectXLevel, TakesEachLevelAsWrittenAndNothingElse) {
  struct Case {
    const char* text;
    bool taken;
    std::uint32_t level;
  };
  // Matching goes by spelling, not by value: "0x0500" and "00" stand for accepted numbers and are
  // still refused, and blanks around a level are not trimmed. Only the case of the x is free.
  const Case cases[] = {
      {"0x500", true, 0x500},
      {"0X500", true, 0x500},
      {"0x300", true, 0x300},
      {"0x200", true, 0x200},
      {"0x100", true, 0x100},
      {"0", true, 0},
      // Neither another level, nor another spelling of one.
      {"", false, 0},
      {"0x400", false, 0},
      {"0x600", false, 0},
      {"0x0500", false, 0},
      {"0x50", false, 0},
      {"500", false, 0},
      {"00", false, 0},
      {"0x0", false, 0},
      {" 0x500", false, 0},
      {"0x500 ", false, 0},
      {"0x5OO", false, 0},
  };
  for (const Case& c : cases) {
    // 0x1234 is no accepted level, so a write on the refusing path shows: after "0x400" the
    // variable must still hold 0x1234.
    std::uint32_t level = 0x1234;
    EXPECT_EQ(ParseDirectXLevel(c.text, level), c.taken) << '"' << c.text << '"';
    EXPECT_EQ(level, c.taken ? c.level : 0x1234u) << '"' << c.text << '"';  // untouched when refused
  }
}

TEST(DirectXLevelFromEnvironment, DefaultsWhenUnsetAndNamesTheVariableWhenRefused) {
  std::uint32_t level = 0;
  std::string error;
  {
    ScopedEnv unset("OSTREL_DIRECTX", nullptr);
    EXPECT_TRUE(DirectXLevelFromEnvironment(level, error));
    EXPECT_EQ(level, kDefaultDirectXLevel);
  }
  {
    // An empty variable counts as unset here, although ParseDirectXLevel refuses "", so emptiness
    // has to be settled apart from the parser.
    ScopedEnv empty("OSTREL_DIRECTX", "");
    EXPECT_TRUE(DirectXLevelFromEnvironment(level, error));
    EXPECT_EQ(level, kDefaultDirectXLevel);
  }
  {
    ScopedEnv none("OSTREL_DIRECTX", "0");
    EXPECT_TRUE(DirectXLevelFromEnvironment(level, error));
    EXPECT_EQ(level, 0u);
  }
  ScopedEnv bad("OSTREL_DIRECTX", "7");
  EXPECT_FALSE(DirectXLevelFromEnvironment(level, error));
  EXPECT_EQ(error, "OSTREL_DIRECTX must be one of 0x500, 0x300, 0x200, 0x100 or 0, not \"7\"");
}

TEST(FileLog, IsOffWithoutAPathOrAFileItCanOpen) {
  ScratchFolder scratch;
  // Two ways to end up without a log: no path at all, and a path whose folder does not exist.
  // Tracing is asked for both times, yet stays off because there is no open file to trace into.
  for (const std::string& path : {std::string(), scratch / "missing/folder/log.txt"}) {
    FileLog log(path, true);
    EXPECT_FALSE(log.Enabled()) << path;
    EXPECT_FALSE(log.Tracing()) << path;
    // Callers may write without asking Enabled() first; a log that is off drops the line.
    log.Write("nowhere");
  }
  // Opening a log does not create the folders above it.
  EXPECT_FALSE(std::filesystem::exists(scratch / "missing"));
}

// "SECONDS.MMM TEXT": the time stamp and the line as it was written.
std::string TextOf(const std::string& line) {
  // For "12.345 text" the blank is at 6, the stamp is "12.345", and its fourth character from the
  // end is the dot. A line without a blank fails the check but comes back whole, since npos + 1
  // wraps to 0.
  const std::size_t blank = line.find(' ');
  EXPECT_NE(blank, std::string::npos) << line;
  const std::string stamp = line.substr(0, blank);
  // The size test keeps the unsigned subtraction from wrapping on a short stamp, and also asks for
  // at least one character before the dot.
  EXPECT_EQ(stamp.size() > 4 ? stamp[stamp.size() - 4] : '?', '.') << line;
  return line.substr(blank + 1);
}

TEST(FileLog, AppendsWholeLinesFromEveryThread) {
  ScratchFolder scratch;
  const std::string path = scratch / "log.txt";
  WriteHostFile(path, "earlier run\n");
  constexpr int kThreads = 8, kLines = 200;
  {
    FileLog log(path, false);
    ASSERT_TRUE(log.Enabled());
    EXPECT_FALSE(log.Tracing());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // All threads share one log by reference, which is the contention under test; t is copied
      // because the loop goes on changing it.
      threads.emplace_back([&log, t] {
        // Long enough that a line written in pieces would show.
        const std::string filler(300, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i)
          log.Write((std::to_string(t) + ":" + std::to_string(i) + " " + filler).c_str());
      });
    }
    // The threads hold a reference to the log, so they must end before the block destroys it.
    for (std::thread& thread : threads) thread.join();
  }
  std::istringstream lines(ReadHostFile(path));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "earlier run");
  std::set<std::string> seen;
  while (std::getline(lines, line)) {
    const std::string text = TextOf(line);
    const std::size_t colon = text.find(':');
    ASSERT_NE(colon, std::string::npos) << line;
    const int t = std::stoi(text.substr(0, colon));
    // The thread number tells which filler belongs to the line: "3:17" must be followed by 300
    // times 'd'. Text mixed in from another thread breaks the comparison.
    EXPECT_EQ(text.substr(text.find(' ') + 1), std::string(300, static_cast<char>('a' + t))) << line;
    seen.insert(text.substr(0, text.find(' ')));
  }
  // Each "thread:line" key is unique, so a lost line leaves the set short of 8 * 200 = 1600.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST(LogFromEnvironment, TracesOnlyForTrace1AndOnlyWithALog) {
  ScratchFolder scratch;
  const std::string path = scratch / "log.txt";
  struct Case {
    const char* log;
    const char* trace;
    bool enabled, tracing;
  };
  const Case cases[] = {
      {nullptr, nullptr, false, false}, {nullptr, "1", false, false},
      {"", "1", false, false},          {path.c_str(), nullptr, true, false},
      {path.c_str(), "0", true, false}, {path.c_str(), "yes", true, false},
      {path.c_str(), "1", true, true},
  };
  for (const Case& c : cases) {
    ScopedEnv log("OSTREL_LOG", c.log);
    ScopedEnv trace("OSTREL_TRACE", c.trace);
    const auto made = LogFromEnvironment();
    // A log object comes back even when logging is off, so its users need no null check.
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Enabled(), c.enabled)
        << (c.log ? c.log : "unset") << " " << (c.trace ? c.trace : "unset");
    EXPECT_EQ(made->Tracing(), c.tracing)
        << (c.log ? c.log : "unset") << " " << (c.trace ? c.trace : "unset");
  }
}

}  // namespace
}  // namespace ostrel::platform
