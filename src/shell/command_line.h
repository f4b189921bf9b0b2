// The launch roles and the command lines the program builds for itself.
//
// One executable plays three roles, chosen by the text after the program
// name: exactly "del" is the cleaner, text beginning with "path/" is the
// temporary copy (the rest names the folder the installer's files come
// from), anything else is a normal start. The temporary copy is also
// recognised in the quoted form "path/FOLDER" that the program writes: the
// Windows build receives its command line whole, as WinMain does, where the
// Linux build's arguments have been split by the same rules already. The same unit builds the two
// command lines the program starts itself with, the temporary copy's and the
// cleaner's; every path in them is quoted, so a folder with blanks (or with
// several blanks in a row) comes through whole.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"  // QuoteArgument, FolderOf, NameOf

namespace ostrel::shell {

enum class LaunchRole { Normal, TempCopy, Cleaner };

struct LaunchCommand {
  LaunchRole role = LaunchRole::Normal;
  Path folder;  // the folder after "path/" in the temporary-copy role
};

// The role a command line asks for. The text is taken into a 260-byte buffer
// first (a longer one is cut there) and compared case-sensitively.
LaunchCommand ParseCommandLine(std::string_view commandLine);

// "normal", "temp" or "cleaner", as the transcript names the roles.
const char* RoleName(LaunchRole role);

// The temporary copy's command line: the quoted copy of the executable,
// then the quoted "path/" + folder. Refused (false, out untouched) when it
// does not fit a path buffer.
bool TempCopyCommandLine(std::string_view tempExecutable, std::string_view programFolder, Text& out);

// The cleaner's command line: the quoted executable on the disc, then "del".
bool CleanerCommandLine(std::string_view discExecutable, Text& out);

}  // namespace ostrel::shell
