#include "shell/command_line.h"

#include "core/arguments.h"

namespace ostrel::shell {

namespace {
constexpr std::string_view kCleanerArgument = "del";
constexpr std::string_view kTempCopyPrefix = "path/";
}  // namespace

LaunchCommand ParseCommandLine(std::string_view commandLine) {
  const Text local = Text::Cut(commandLine);
  const std::string_view text = local.view();
  LaunchCommand command;
  if (text == kCleanerArgument) {
    command.role = LaunchRole::Cleaner;
  } else if (text.starts_with(kTempCopyPrefix)) {
    command.role = LaunchRole::TempCopy;
    command.folder = Text::Cut(text.substr(kTempCopyPrefix.size()));
  } else if (text.starts_with('"')) {
    // The quoted form the program writes, as a Windows program receives it
    // whole: its first argument unquoted by the splitting rules.
    const std::string argument = FirstArgument(text);
    if (std::string_view(argument).starts_with(kTempCopyPrefix)) {
      command.role = LaunchRole::TempCopy;
      command.folder = Text::Cut(std::string_view(argument).substr(kTempCopyPrefix.size()));
    }
  }
  return command;
}

const char* RoleName(LaunchRole role) {
  switch (role) {
    case LaunchRole::Normal:
      return "normal";
    case LaunchRole::TempCopy:
      return "temp";
    case LaunchRole::Cleaner:
      return "cleaner";
  }
  return "normal";
}

bool TempCopyCommandLine(std::string_view tempExecutable, std::string_view programFolder, Text& out) {
  std::string argument(kTempCopyPrefix);
  argument.append(programFolder);
  return out.Assign(QuoteArgument(tempExecutable) + " " + QuoteArgument(argument));
}

bool CleanerCommandLine(std::string_view discExecutable, Text& out) {
  return out.Assign(QuoteArgument(discExecutable) + " " + std::string(kCleanerArgument));
}

}  // namespace ostrel::shell
