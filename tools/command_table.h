// The commands of the `ostrel` tool, as one table: the dispatch, `ostrel
// --help`, `ostrel COMMAND --help` and the man page are all made from it, so
// a command added here is found, listed and documented at once.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ostrel::tools {

struct ToolCommand {
  std::string_view name;
  // The arguments after the name, as the usage line shows them; a command
  // with several forms gives one a line.
  std::string_view synopsis;
  std::string_view summary;  // one line for `ostrel --help`
  // What `ostrel COMMAND --help` and the man page say below the synopsis:
  // paragraphs separated by an empty line; a line beginning with two spaces
  // is an option ("  -o OUT  what it does").
  std::string_view help;
  int (*run)(int argc, char** argv);
  // False for a command whose arguments after the first go to another
  // program: only a first argument of --help asks for its help.
  bool helpAnywhere = true;
};

std::span<const ToolCommand> ToolCommands();
const ToolCommand* FindToolCommand(std::string_view name);

std::string ToolVersion();
std::string ToolUsage();                              // ostrel --help
std::string CommandHelp(const ToolCommand& command);  // ostrel COMMAND --help
std::string ManPage();                                // docs/ostrel.1

// The whole command line: argv[0] is the program. Returns the exit code.
int RunTool(int argc, char** argv);

}  // namespace ostrel::tools
