// The automation script's parser: every command, strings with their two
// escapes, and the errors with their line numbers.
#include "platform/headless/automation_script.h"

#include <gtest/gtest.h>

namespace ostrel::platform::headless {
namespace {

// Checks how the text of an automation script becomes a list of commands or a single error.
// ParseOne takes one line, expects it to parse into exactly one command and returns that command
// for its fields to be checked. Since EXPECT lets a failing test go on, it returns a default
// Command when the list is empty instead of indexing into it. The tests of whole scripts call
// ParseAutomationScript themselves, because they look at several commands with their line numbers
// or at the error text.
Command ParseOne(const std::string& line) {
  std::vector<Command> commands;
  std::string error;
  EXPECT_TRUE(ParseAutomationScript(line, commands, error)) << line << ": " << error;
  EXPECT_EQ(commands.size(), 1u) << line;
  return commands.empty() ? Command{} : commands[0];
}

TEST(AutomationScript, ReadsEveryCommand) {
  Command c = ParseOne("wait 250");
  EXPECT_EQ(c.kind, CommandKind::Wait);
  EXPECT_EQ(c.number, 250);
  c = ParseOne("timeout 30");
  EXPECT_EQ(c.kind, CommandKind::Timeout);
  EXPECT_EQ(c.number, 30);
  c = ParseOne("move -5 480");
  EXPECT_EQ(c.kind, CommandKind::Move);
  EXPECT_EQ(c.x, -5);
  EXPECT_EQ(c.y, 480);
  EXPECT_EQ(ParseOne("press").kind, CommandKind::Press);
  EXPECT_EQ(ParseOne("close").kind, CommandKind::Close);
  EXPECT_EQ(ParseOne("end").kind, CommandKind::End);
  // The text between the quotes comes back as the same UTF-8 bytes, without a change of code page.
  c = ParseOne("box \"ＩＮＩファイル\" no");
  EXPECT_EQ(c.kind, CommandKind::Box);
  EXPECT_EQ(c.text, "ＩＮＩファイル");
  EXPECT_EQ(c.answer, BoxAnswer::No);
  // An empty string is a valid text for a box, unlike the empty paths and file names that the
  // error cases below refuse.
  EXPECT_EQ(ParseOne("box \"\" cancel").answer, BoxAnswer::Cancel);
  c = ParseOne("dialog INSTMENU");
  EXPECT_EQ(c.kind, CommandKind::Dialog);
  EXPECT_EQ(c.text, "INSTMENU");
  // After C++ has read the literal, the script holds C:\Games with one backslash. \G is not an
  // escape, so the backslash stays.
  c = ParseOne("set 1001 \"C:\\Games\"");
  EXPECT_EQ(c.kind, CommandKind::Set);
  EXPECT_EQ(c.number, 1001);
  EXPECT_EQ(c.text, "C:\\Games");
  c = ParseOne("click 1");
  EXPECT_EQ(c.kind, CommandKind::Click);
  EXPECT_EQ(c.number, 1);
  EXPECT_FALSE(c.closeBox);
  EXPECT_TRUE(ParseOne("click close").closeBox);
  c = ParseOne("hover 1002");
  EXPECT_EQ(c.kind, CommandKind::Hover);
  EXPECT_EQ(c.number, 1002);
  // The word none takes the place of an id and is stored as -1.
  EXPECT_EQ(ParseOne("hover none").number, -1);
  c = ParseOne("row 3");
  EXPECT_EQ(c.kind, CommandKind::Row);
  EXPECT_EQ(c.number, 3);
  c = ParseOne("pick \"[-d-]\"");
  EXPECT_EQ(c.kind, CommandKind::Pick);
  EXPECT_EQ(c.text, "[-d-]");
  // Here the script holds two backslashes, which are an escape for one, so the result equals that
  // of the single backslash in `set` above.
  c = ParseOne("browse \"C:\\\\Games\"");
  EXPECT_EQ(c.kind, CommandKind::Browse);
  EXPECT_EQ(c.text, "C:\\Games");
  EXPECT_TRUE(ParseOne("browse cancel").cancel);
  // Quotes make it a folder that happens to be called cancel; the bare word is the answer.
  EXPECT_FALSE(ParseOne("browse \"cancel\"").cancel);
  // The drive letter is folded to upper case, and the blank inside the quotes stays part of the
  // path.
  c = ParseOne("disc e: \"/media/disc 2\"");
  EXPECT_EQ(c.kind, CommandKind::Disc);
  EXPECT_EQ(c.drive, 'E');
  EXPECT_EQ(c.text, "/media/disc 2");
  c = ParseOne("hold \"D:\\Game\\big.bin\"");
  EXPECT_EQ(c.kind, CommandKind::Hold);
  EXPECT_EQ(c.text, "D:\\Game\\big.bin");
  EXPECT_EQ(ParseOne("release").kind, CommandKind::Release);
  c = ParseOne("shot \"out/frame.bmp\"");
  EXPECT_EQ(c.kind, CommandKind::Shot);
  EXPECT_EQ(c.text, "out/frame.bmp");
  c = ParseOne("expect \"say \\\"hi\\\" \\\\ \\n\"");
  EXPECT_EQ(c.kind, CommandKind::Expect);
  EXPECT_EQ(c.text, "say \"hi\" \\ \\n");  // only \" and \\ are escapes
}

TEST(AutomationScript, SkipsCommentsBlankLinesAndCountsLines) {
  std::vector<Command> commands;
  std::string error;
  // Line by line: 1 a comment behind a UTF-8 byte order mark, 2 empty, 3 blanks, 4 an indented
  // comment, 5 wait, 6 press between tabs. CRLF and LF endings are mixed, and each counts as one
  // line.
  const std::string script =
      "\xEF\xBB\xBF# a comment\r\n\r\n   \n  # indented comment\nwait 1\r\n\tpress\t\n";
  ASSERT_TRUE(ParseAutomationScript(script, commands, error)) << error;
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].line, 5);
  EXPECT_EQ(commands[1].line, 6);
  EXPECT_EQ(commands[1].kind, CommandKind::Press);
}

TEST(AutomationScript, NamesTheLineOfAnError) {
  struct Case {
    std::string line;
    // A piece of the error text; the wording around it may change without breaking the test.
    std::string message;
  };
  const Case cases[] = {
      {"jump 1", "unknown command \"jump\""},
      {"\"wait\" 1", "a command must start with a word"},
      {"wait", "usage: wait MS"},
      {"wait -1", "milliseconds"},
      {"wait 1 2", "usage: wait MS"},
      {"wait 1x", "milliseconds"},
      {"timeout many", "seconds"},
      {"move 1", "usage: move X Y"},
      {"move 1 99999999999", "whole numbers"},
      {"press now", "usage: press"},
      {"box \"a\" maybe", "ok, yes, no or cancel"},
      {"box a ok", "the text must be a string"},
      {"box \"unterminated ok", "unterminated string"},
      {"box \"a\"ok", "a blank must follow a string"},
      {"box ab\"c\" ok", "a quote inside a word"},
      {"dialog \"CD_MENU\"", "a dialog name"},
      {"dialog CD-MENU", "a dialog name"},
      {"set x \"t\"", "control id"},
      {"set 70000 \"t\"", "control id"},
      {"click open", "or close"},
      {"row -1", "a row is a number"},
      {"pick entry", "must be a string"},
      {"browse C:\\Games", "must be a string"},
      {"disc D \"/x\"", "a drive is a letter and a colon"},
      {"disc 1: \"/x\"", "a drive is a letter and a colon"},
      {"disc D: \"\"", "the host path is empty"},
      {"shot \"\"", "the file name is empty"},
      {"hold \"\"", "the path is empty"},
      {"hold D:\\x", "must be a string"},
      {"release now", "release"},
      {"expect \"\xC3\x28\"", "not UTF-8"},
  };
  for (const Case& c : cases) {
    std::vector<Command> commands;
    std::string error;
    // The bad line stands third, after a command and an empty line, so a count that skipped empty
    // lines would report 2. The valid lines around it must not turn the result into a success.
    const std::string script = "wait 1\n\n" + c.line + "\nwait 2\n";
    EXPECT_FALSE(ParseAutomationScript(script, commands, error)) << c.line;
    EXPECT_TRUE(error.starts_with("line 3: ")) << c.line << " -> " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.line << " -> " << error;
  }
}

}  // namespace
}  // namespace ostrel::platform::headless
