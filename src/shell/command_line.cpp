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

std::string QuoteArgument(std::string_view argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const char c = argument[i];
    // A double-byte character goes through whole: its trail byte may be
    // 0x5C without being a backslash.
    if (IsCp932Lead(static_cast<unsigned char>(c)) && i + 1 < argument.size()) {
      out.append(backslashes, '\\');
      backslashes = 0;
      out.push_back(c);
      out.push_back(argument[++i]);
      continue;
    }
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote would escape it: double them.
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

bool TempCopyCommandLine(std::string_view tempExecutable, std::string_view programFolder, Text& out) {
  std::string argument(kTempCopyPrefix);
  argument.append(programFolder);
  return out.Assign(QuoteArgument(tempExecutable) + " " + QuoteArgument(argument));
}

bool CleanerCommandLine(std::string_view discExecutable, Text& out) {
  return out.Assign(QuoteArgument(discExecutable) + " " + std::string(kCleanerArgument));
}

std::size_t LastSeparator(std::string_view path) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (IsCp932Lead(static_cast<unsigned char>(path[i]))) {
      ++i;  // the trail byte may be 0x5C without being a separator
      continue;
    }
    if (path[i] == '\\') last = i;
  }
  return last;
}

std::string_view FolderOf(std::string_view path) {
  const std::size_t at = LastSeparator(path);
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at);
}

std::string_view NameOf(std::string_view path) {
  const std::size_t at = LastSeparator(path);
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

}  // namespace ostrel::shell
