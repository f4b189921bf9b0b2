// The `ostrel` tool's own command line: help, version and the manual page,
// all made from its command table.
#include "tools/command_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// `ostrel ARGS`, its exit code and both outputs.
Result RunTool(const std::string& args) {
  const fs::path dir =
      fs::path(testing::TempDir()) /
      ("ostrel_help_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::create_directories(dir);
  const std::string command =
      "cd '" + dir.string() + "' && '" OSTREL_TOOL_PATH "' " + args + " >out.txt 2>err.txt; echo $? >rc.txt";
  Result result;
  if (std::system(command.c_str()) == 0) {
    result.code = std::stoi(ReadFile(dir / "rc.txt"));
    result.out = ReadFile(dir / "out.txt");
    result.err = ReadFile(dir / "err.txt");
  }
  fs::remove_all(dir);
  return result;
}

TEST(OstrelTool, HelpVersionAndWrongCommandLines) {
  const Result help = RunTool("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, ToolUsage());
  for (const ToolCommand& command : ToolCommands()) {
    EXPECT_NE(help.out.find("\n  " + std::string(command.name) + " "), std::string::npos) << command.name;
    // The command's help, wherever --help stands, and the command does not run.
    std::vector<std::string> forms = {std::string(command.name) + " --help",
                                      "help " + std::string(command.name)};
    if (command.helpAnywhere) forms.push_back(std::string(command.name) + " missing.file --help");
    for (const std::string& args : forms) {
      const Result own = RunTool(args);
      EXPECT_EQ(own.code, 0) << args;
      EXPECT_EQ(own.out, CommandHelp(command)) << args;
      EXPECT_EQ(own.err, "") << args;
    }
  }
  // The arguments of the program `ostrel run` starts are its own.
  const Result passed = RunTool("run sh -c 'echo \"$1\"' sh --help");
  EXPECT_EQ(passed.code, 0);
  EXPECT_EQ(passed.out, "--help\n");

  const Result version = RunTool("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, ToolVersion());
  EXPECT_EQ(version.out.find("unknown"), std::string::npos) << version.out;

  const Result unknown = RunTool("assemble menu.s");
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(unknown.err, "ostrel: no command 'assemble'\n" + ToolUsage());
  EXPECT_EQ(RunTool("").code, 2);
}

// Every line of the help fits 80 columns, and folding loses no word.
TEST(OstrelTool, HelpIsFoldedToEightyColumns) {
  for (const ToolCommand& command : ToolCommands()) {
    const std::string text = CommandHelp(command);
    std::istringstream lines(text);
    std::string line;
    std::string words;
    while (std::getline(lines, line)) {
      EXPECT_LE(line.size(), 80u) << command.name << ": " << line;
      std::istringstream split(line);
      for (std::string word; split >> word;) words += word + " ";
    }
    std::string expected;
    std::istringstream split(std::string(command.summary) + ". " + std::string(command.help));
    for (std::string word; split >> word;) expected += word + " ";
    // The help begins with the usage lines.
    EXPECT_EQ(text.rfind("usage: ostrel " + std::string(command.name), 0), 0u) << text;
    EXPECT_NE(words.find(expected), std::string::npos) << command.name;
  }
}

// `ostrel run` returns when the last process the program started has ended,
// with the first exit code other than 0 among them.
TEST(OstrelTool, RunWaitsForEveryProcessOfTheRun) {
  const fs::path late = fs::path(testing::TempDir()) / "ostrel_run_late.txt";
  fs::remove(late);
  // The shell ends at once; its detached child ends later, failing.
  const Result chain =
      RunTool("run sh -c '(sleep 0.3; echo done >\"" + late.string() + "\"; exit 5) & exit 0'");
  EXPECT_EQ(chain.code, 5) << chain.err;
  EXPECT_EQ(ReadFile(late), "done\n");
  fs::remove(late);

  EXPECT_EQ(RunTool("run sh -c 'exit 0'").code, 0);
  EXPECT_EQ(RunTool("run sh -c 'kill -TERM $$'").code, 128 + 15);
  const Result missing = RunTool("run ./no-such-program");
  EXPECT_EQ(missing.code, 127);
  EXPECT_NE(missing.err.find("cannot start ./no-such-program"), std::string::npos) << missing.err;
  EXPECT_EQ(RunTool("run").code, 2);
}

TEST(OstrelTool, ManualPageInDocsIsCurrent) {
  EXPECT_EQ(ReadFile(OSTREL_SOURCE_DIR "/docs/ostrel.1"), ManPage())
      << "docs/ostrel.1 differs from the tool's: write it anew with `build/release/tools/ostrel --man "
         ">docs/ostrel.1`";
}

}  // namespace
}  // namespace ostrel::tools
