#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/arguments.h"

namespace ostrel::shell {
namespace {

struct RoleCase {
  std::string commandLine;
  LaunchRole role;
  std::string folder;
};

TEST(CommandLineTest, RolesFollowTheExactTextAfterTheProgramName) {
  const RoleCase cases[] = {
      {"del", LaunchRole::Cleaner, ""},
      {"del ", LaunchRole::Normal, ""},  // anything after "del" is a normal start
      {"del x", LaunchRole::Normal, ""},
      {"Del", LaunchRole::Normal, ""},  // compared case-sensitively
      {"", LaunchRole::Normal, ""},
      {"path", LaunchRole::Normal, ""},  // shorter than the prefix
      {"PATH/D:", LaunchRole::Normal, ""},
      {"path/", LaunchRole::TempCopy, ""},  // an empty folder
      {"path/D:", LaunchRole::TempCopy, "D:"},
      {"path/D:\\My  Games\\Disc 1", LaunchRole::TempCopy, "D:\\My  Games\\Disc 1"},
      {"xpath/D:", LaunchRole::Normal, ""},
      // The quoted form, as a Windows program receives the line whole.
      {"\"path/D:\"", LaunchRole::TempCopy, "D:"},
      {"\"path/\"", LaunchRole::TempCopy, ""},
      {"\"path/C:\\\\\"", LaunchRole::TempCopy, "C:\\"},  // a trailing backslash, doubled
      {"\"path/D:\\My  Games\" more", LaunchRole::TempCopy, "D:\\My  Games"},
      {"\"path\"", LaunchRole::Normal, ""},
      {"\"PATH/D:\"", LaunchRole::Normal, ""},
      {"\"del\"", LaunchRole::Normal, ""},          // only the bare word is the cleaner
      {"\"\"path/D:", LaunchRole::TempCopy, "D:"},  // an empty quoted part before it
  };
  for (const RoleCase& c : cases) {
    const LaunchCommand command = ParseCommandLine(c.commandLine);
    EXPECT_EQ(command.role, c.role) << '"' << c.commandLine << '"';
    EXPECT_EQ(command.folder.view(), c.folder) << '"' << c.commandLine << '"';
  }
}

TEST(CommandLineTest, ALongCommandLineIsCutToThePathBuffer) {
  const std::string folder(400, 'a');
  const LaunchCommand temp = ParseCommandLine("path/" + folder);
  EXPECT_EQ(temp.role, LaunchRole::TempCopy);
  EXPECT_EQ(temp.folder.size(), Text::kSize - 1 - 5);
  EXPECT_EQ(ParseCommandLine(std::string(1000, 'x')).role, LaunchRole::Normal);
}

TEST(CommandLineTest, QuotingFollowsTheWindowsSplittingRules) {
  EXPECT_EQ(QuoteArgument("D:\\My Games"), "\"D:\\My Games\"");
  EXPECT_EQ(QuoteArgument(""), "\"\"");
  // A trailing backslash would escape the closing quote.
  EXPECT_EQ(QuoteArgument("C:\\"), "\"C:\\\\\"");
  EXPECT_EQ(QuoteArgument("a\\\"b"), "\"a\\\\\\\"b\"");
  EXPECT_EQ(QuoteArgument("a\\b"), "\"a\\b\"");
}

TEST(CommandLineTest, TheProgramsOwnCommandLinesQuoteEveryPath) {
  Text line;
  ASSERT_TRUE(TempCopyCommandLine("Z:\\tmp\\install", "D:\\Disc One", line));
  EXPECT_EQ(line.view(), "\"Z:\\tmp\\install\" \"path/D:\\Disc One\"");
  ASSERT_TRUE(CleanerCommandLine("D:\\Disc One\\install", line));
  EXPECT_EQ(line.view(), "\"D:\\Disc One\\install\" del");

  Text untouched = Text::Cut("kept");
  EXPECT_FALSE(TempCopyCommandLine(std::string(200, 'a'), std::string(200, 'b'), untouched));
  EXPECT_EQ(untouched.view(), "kept");
}

TEST(CommandLineTest, TheSplitterGivesEveryPathBackWhole) {
  // What the started process sees: its arguments, which it joins with single
  // blanks into the command line of its role.
  // "表" (0x95 0x5C) ends a folder with a trail byte that is not a backslash.
  for (const std::string folder :
       {"D:", "D:\\My  Disc", "D:\\a \"b\"", "C:\\", "E:\\trailing\\", "D:\\\x95\x5c", "D:\\\x95\x5c\"x"}) {
    Text line;
    ASSERT_TRUE(TempCopyCommandLine("Z:\\tmp dir\\install", folder, line));
    const std::vector<std::string> args = SplitCommandLine(line.view());
    ASSERT_EQ(args.size(), 2u) << line.view();
    EXPECT_EQ(args[0], "Z:\\tmp dir\\install");
    EXPECT_EQ(args[1], "path/" + folder);
    EXPECT_EQ(ParseCommandLine(args[1]).folder.view(), folder);
  }
  Text line;
  ASSERT_TRUE(CleanerCommandLine("D:\\My Disc\\install", line));
  EXPECT_EQ(SplitCommandLine(line.view()), (std::vector<std::string>{"D:\\My Disc\\install", "del"}));
}

// The text after the program name, as WinMain hands it over: the program
// name (quoted, without escapes) and the blanks after it taken off.
std::string AfterProgramName(std::string_view line) {
  std::size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    i = line.find('"', 1);
    i = i == std::string_view::npos ? line.size() : i + 1;
  } else {
    i = std::min(line.find(' '), line.size());
  }
  while (i < line.size() && line[i] == ' ') ++i;
  return std::string(line.substr(i));
}

TEST(CommandLineTest, TheWholeCommandLineOfAWindowsProgramGivesEveryFolderBackWhole) {
  for (const std::string folder : {"D:", "D:\\My  Disc", "D:\\a \"b\"", "C:\\", "E:\\trailing\\",
                                   "D:\\\x95\x5c", "D:\\\x95\x5c\"x", "D:\\\x95\x5c\\"}) {
    Text line;
    ASSERT_TRUE(TempCopyCommandLine("C:\\Temp dir\\install.exe", folder, line));
    const LaunchCommand command = ParseCommandLine(AfterProgramName(line.view()));
    EXPECT_EQ(command.role, LaunchRole::TempCopy) << line.view();
    EXPECT_EQ(command.folder.view(), folder) << line.view();
  }
}

TEST(CommandLineTest, FolderAndNameSplitAtTheLastSeparatorOutsideDoubleByteCharacters) {
  EXPECT_EQ(FolderOf("D:\\install"), "D:");
  EXPECT_EQ(NameOf("D:\\install"), "install");
  EXPECT_EQ(FolderOf("D:\\a\\b\\install"), "D:\\a\\b");
  EXPECT_EQ(FolderOf("install"), "");
  EXPECT_EQ(NameOf("install"), "install");
  // "表" is 0x95 0x5C: its trail byte is not a separator.
  const std::string hyou = "\x95\x5c";
  EXPECT_EQ(FolderOf("D:\\" + hyou), "D:");
  EXPECT_EQ(NameOf("D:\\" + hyou), hyou);
  EXPECT_EQ(FolderOf("D:" + hyou), "");
}

}  // namespace
}  // namespace ostrel::shell
