/*
 * Holds the commands of the ostrel tool as one table, makes its help texts from that table and
 * starts the command a command line names. RunTool answers the general requests (help, version,
 * manual page) itself; otherwise it looks the first argument up in the table and hands the
 * remaining arguments to the function of the entry found. The usage list, a command's help and the
 * manual page are built afresh from the same entries on each call, so they cannot disagree. The
 * help texts follow a small line format, which CommandHelp turns into folded terminal text and
 * ManPage into roff.
 */
#include "tools/command_table.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/reference.h"

#ifndef OSTREL_VERSION
// Has to be a string literal, not a variable: ManPage joins it to the neighbouring literals at
// compile time.
#define OSTREL_VERSION "unknown"
#endif

namespace ostrel::tools {
namespace {

// The order here is the order of the usage list and the manual page. A synopsis holds one form a
// line, and an empty one means the command is shown by its name alone. In a help text each
// paragraph is one long line, since the folding comes later; an option line has two blanks, the
// name, at least two blanks, then the text. Summaries carry no full stop because the printers add
// it.
constexpr std::array kCommands = {
    ToolCommand{"asm", "SRC [-o OUT]", "assemble a menu script",
                "Assembles the menu source SRC into the compiled script the program reads from the disc "
                "(docs/script-assembly.md). Errors are printed as FILE:LINE: MESSAGE.\n"
                "\n"
                "  -o OUT  the compiled script to write (default: install.dat)\n"
                "\n"
                "Exit code: 0 written, 1 the source has errors or a file cannot be read or written, 2 a "
                "wrong command line.",
                AsmCommand},
    ToolCommand{"dis", "FILE", "print a compiled menu script as source",
                "Prints the compiled script FILE (install.dat) as a source that `ostrel asm` assembles "
                "back to the same bytes, with a label at every address the code names; bytes that are "
                "no instruction are printed as data.\n"
                "\n"
                "Exit code: 0 printed, 1 the file cannot be read, 2 a wrong command line.",
                DisCommand},
    ToolCommand{"lint", "DISC [--disc DISC2 ...] [--source MENU.asm]",
                "check a product's discs before they are pressed",
                "Reads the discs as the program would (the script, install.ini, the pictures of "
                "setup_res, the disc marks and the files each title copies) and prints every error and "
                "warning as FILE:LINE: error|warning: MESSAGE, then a summary. DISC is the first disc's "
                "installer folder (docs/lint-and-preview.md).\n"
                "\n"
                "  --disc DISC2       a further disc, in order: the second is drive E:, and so on\n"
                "  --source MENU.asm  the menu source: messages about the script name its lines\n"
                "\n"
                "Exit code: 0 no errors (warnings allowed), 1 at least one error, 2 a wrong command "
                "line.",
                LintCommand},
    ToolCommand{"preview", "DISC [-o FILE.png] [--automation FILE] [--screen WxH] [--program FILE]",
                "run the menu headless and write its frames as PNG",
                "Starts the product's menu from DISC as a user would, without a display, in a "
                "temporary folder of its own, and writes what it showed as PNG.\n"
                "\n"
                "  -o FILE.png          the picture to write (default: preview.png)\n"
                "  --automation FILE    play this automation script: each shot is written as "
                "FILE-1.png, FILE-2.png, ... and FILE.png is a contact sheet of them\n"
                "  --screen WxH         the screen the window is centred on (default: 1024x768)\n"
                "  --program FILE       the program to run (default: this build's install)\n"
                "\n"
                "Exit code: 0 the frames were written, 1 the run failed (its transcript follows on "
                "standard error), 2 a wrong command line.",
                PreviewCommand},
    ToolCommand{"play", "[--wine-prefix DIR] [DISC...]", "run the menu of a product disc you own",
                "Runs the menu of a product disc with this build's install in place of the disc's own "
                "program. Each DISC is a folder holding a disc's files or a disc image (ISO 9660 with "
                "Joliet or Rock Ridge names, a BIN of raw sectors or its CUE sheet), read in place and "
                "read-only. The first disc goes into a CD-ROM drive and the menu starts as from that "
                "disc; when it asks for another disc by its mark file, the DISC that carries it goes "
                "in. Without DISC, the first mounted disc with install.ini at its root is played. Play "
                "ends when the menu's last process has ended, with nothing of it left mounted.\n"
                "\n"
                "  --wine-prefix DIR  install into the Wine prefix DIR (as OSTREL_WINEPREFIX); the disc "
                "is a CD-ROM drive of the prefix while the menu runs\n"
                "\n"
                "Exit code: the exit code of the program's start from the disc; 1 the run could not be "
                "made; 2 a wrong command line or a DISC that cannot be played (missing, no disc image, "
                "damaged, or a first disc without install.ini).",
                PlayCommand},
    ToolCommand{"new", "DIR [--titles N] [--discs N]", "lay out a new product that works at once",
                "Makes the folder DIR (it must not exist, or be empty) and in it a product to start from: "
                "the menu's source menu.asm, with install, uninstall, read me and quit buttons that light "
                "under the pointer and a progress screen; a README.md for the maker; and a folder per disc, "
                "disc1 with install.ini, install.dat, autorun.inf, setup_res with pictures drawn for it, and "
                "the program, every disc with its mark and the titles' placeholder files. ostrel lint passes "
                "it as it stands (docs/making-a-product.md).\n"
                "\n"
                "  --titles N  the number of titles, 1 to 10 (default: 1)\n"
                "  --discs N   the number of discs, 1 to 10 (default: 1)\n"
                "\n"
                "Exit code: 0 made, 1 DIR is not empty or a file cannot be written, 2 a wrong command "
                "line.",
                NewCommand},
    ToolCommand{"reg", "export\nimport FILE", "print or load the key store",
                "Works on the key store the installer uses: the file OSTREL_REGISTRY names, else the one "
                "in the user's data folder. export prints every key and value as text; import merges a "
                "file of that form in one transaction, so a malformed line leaves the store as it was.\n"
                "\n"
                "Exit code: 0 done, 1 the store or the file cannot be read or written, 2 a wrong command "
                "line.",
                RegCommand},
    ToolCommand{
        "run", "PROGRAM [ARGUMENT ...]", "run the program and wait for every process it starts",
        "Starts PROGRAM with the arguments and this environment, and waits until it and every process "
        "it starts, however detached, have ended. A start of the installer from a CD-ROM drive returns at "
        "once while the temporary copy plays the menu (and its automation script) and the cleaner tidies "
        "up after it: `ostrel run` returns when the whole chain is over, so that a headless run's "
        "transcript is complete (docs/headless.md).\n"
        "\n"
        "Exit code: the first exit code other than 0 among the processes (128 + the signal for one that "
        "was killed), else 0; 127 when PROGRAM cannot be started; 2 a wrong command line.",
        RunCommand, false},
    ToolCommand{
        "reference", "", "print the reference of instructions, install.ini keys, pictures and dialogs",
        "Prints, as Markdown, every instruction of the menu script with its operands, what it does, what "
        "it leaves in its variable and what it holds; every key of install.ini and InstallDebug.ini with "
        "its type, default, buffer and meaning; the pictures setup_res holds; and the dialogs, each control "
        "with its id. It is made from the "
        "program's own tables; docs/reference.md is its output.\n"
        "\n"
        "Exit code: 0 printed, 1 the output cannot be written, 2 a wrong command line.",
        ReferenceCommand},
};

// Roff text: a backslash is \e, a hyphen \-, and a line that begins with a
// control character is shielded.
std::string Roff(std::string_view text) {
  std::string out;
  // The text is taken to begin a line. Where a caller puts it after a macro name instead, the
  // shield does no harm, because \& prints nothing and has no width.
  bool lineStart = true;
  for (char c : text) {
    // At the start of a line roff would take .vars for a request and drop it from the page;
    // written as \&.vars it prints as text.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

// The lines of a help text, one at a time.
template <typename Visit>
void ForEachHelpLine(std::string_view help, Visit visit) {
  // An empty text gets no visit at all, and a newline at the very end adds no empty last line.
  // Empty lines in between are visited: "a\n\nb" gives "a", "" and "b". The views point into the
  // caller's text.
  while (!help.empty()) {
    const size_t end = help.find('\n');
    visit(help.substr(0, end));
    // The last line has no newline after it. Going on would remove npos + 1 characters, which
    // wraps to 0, and the loop would never end.
    if (end == std::string_view::npos) break;
    help.remove_prefix(end + 1);
  }
}

// TEXT folded at word ends into lines of at most 80 columns, the first
// after FIRST (already written), the others after INDENT spaces.
void AppendFolded(std::string& out, std::string_view text, size_t first, size_t indent) {
  constexpr size_t kWidth = 80;
  // The column counts what the caller has already put on the line, so the first line folds at the
  // same width as the rest.
  size_t column = first;
  bool lineEmpty = true;
  while (!text.empty()) {
    // Words are cut at single blanks, so two blanks in a row give an empty word between them, and
    // blanks inside a line survive unless a fold falls there. The last word has no blank after it,
    // hence the limit to the size of the text here and in the removal below.
    const size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // The 1 is the blank before the word: at column 74 a word of 5 characters still fits (80), one
    // of 6 goes to the next line. The first word of a line is written whatever its length, so a
    // word wider than the line runs over instead of leaving empty lines behind.
    if (!lineEmpty && column + 1 + word.size() > kWidth) {
      out += '\n';
      out += std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineEmpty = false;
  }
  // An empty text comes out as just this newline, which is how the blank lines between paragraphs
  // are kept.
  out += '\n';
}

// The usage lines of a command, one a form, folded like the help.
void AppendSynopsis(std::string& out, const ToolCommand& command) {
  std::string lead = "usage: ";
  // ForEachHelpLine visits nothing for an empty synopsis, so without this case the command would
  // get no usage line.
  if (command.synopsis.empty()) {
    out += lead + "ostrel " + std::string(command.name) + "\n";
    return;
  }
  ForEachHelpLine(command.synopsis, [&](std::string_view form) {
    const std::string start = lead + "ostrel " + std::string(command.name);
    out += start;
    out += ' ';
    // The added 1 is the blank just written. For reg the start is 17 characters long, so the form
    // begins at column 18, and folded lines are indented by 18 to stand under it.
    AppendFolded(out, form, start.size() + 1, start.size() + 1);
    // As wide as "usage: ", so that the further forms line up below the first.
    lead = "       ";
  });
}

// An option line "  NAME  TEXT": its name and its text.
bool SplitOption(std::string_view line, std::string_view& name, std::string_view& text) {
  // On a line shorter than two characters substr returns what there is, which does not match, so
  // empty lines are refused here too.
  if (line.substr(0, 2) != "  ") return false;
  line.remove_prefix(2);
  // The name may hold single blanks: "  -o OUT  the compiled script" gives the name "-o OUT". A
  // line without a double blank after its indent is ordinary text, and name and text are then left
  // untouched.
  const size_t gap = line.find("  ");
  if (gap == std::string_view::npos) return false;
  name = line.substr(0, gap);
  line.remove_prefix(gap);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  text = line;
  return true;
}

}  // namespace

// The view stays valid for the whole run, as the table is a constant with static storage.
std::span<const ToolCommand> ToolCommands() { return kCommands; }

// Takes the exact name only, with no abbreviations or other letter case. The pointer leads into
// the table, so the caller does not own it; null means there is no such command, which is also the
// answer to an empty name.
const ToolCommand* FindToolCommand(std::string_view name) {
  for (const ToolCommand& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string ToolVersion() { return std::string("ostrel ") + OSTREL_VERSION + "\n"; }

std::string ToolUsage() {
  std::string out =
      "usage: ostrel COMMAND [ARGUMENTS]\n       ostrel COMMAND --help\n"
      "       ostrel --help | --version | --man\n\n"
      "The product maker's tool of Ostrel Install. Commands:\n";
  // The longest name has to be known before the first line is written. With reference (9
  // characters) the summaries start at column 13: asm gets 9 + 2 - 3 = 8 blanks after it. The
  // subtraction cannot go below zero, since no name is longer than width.
  size_t width = 0;
  for (const ToolCommand& command : kCommands) width = std::max(width, command.name.size());
  for (const ToolCommand& command : kCommands) {
    out += "  ";
    out += command.name;
    out += std::string(width + 2 - command.name.size(), ' ');
    out += command.summary;
    out += '\n';
  }
  out += "\n`ostrel COMMAND --help` tells more of one command; --man prints the manual page.\n";
  return out;
}

std::string CommandHelp(const ToolCommand& command) {
  std::string out;
  AppendSynopsis(out, command);
  out += '\n';
  out += command.summary;
  out += ".\n\n";
  ForEachHelpLine(command.help, [&](std::string_view line) {
    std::string_view name;
    std::string_view text;
    // Only the description of an option is folded into the right-hand column; other lines fold
    // from the left margin.
    if (SplitOption(line, name, text)) {
      constexpr size_t kColumn = 22;
      out += "  ";
      out += name;
      // For "-o OUT" the padding is 22 - 2 - 6 = 14 blanks. From 19 characters on, the name gets a
      // single blank, and the test also keeps the unsigned subtraction from wrapping.
      out += std::string(name.size() + 3 < kColumn ? kColumn - 2 - name.size() : 1, ' ');
      // The first value is the column really reached, which lies beyond kColumn after a long name;
      // the folded lines return to kColumn in either case.
      AppendFolded(out, text, std::max(kColumn, name.size() + 3), kColumn);
    } else {
      AppendFolded(out, line, 0, 0);
    }
  });
  return out;
}

std::string ManPage() {
  // The fixed parts of the page are roff already and do not pass through Roff, so their hyphens
  // and font changes are escaped by hand. Text from the table does go through it.
  std::string out =
      ".\\\" Made by `ostrel --man`; edit tools/command_table.cpp, not this file.\n"
      ".TH OSTREL 1 \"\" \"ostrel " OSTREL_VERSION
      "\" \"Ostrel Install\"\n"
      ".SH NAME\n"
      "ostrel \\- assemble, check and preview an Ostrel Install product\n"
      ".SH SYNOPSIS\n";
  for (const ToolCommand& command : kCommands) {
    if (command.synopsis.empty()) out += ".B ostrel " + Roff(command.name) + "\n.br\n";
    // The .br after each form keeps roff from running the forms together into one paragraph.
    ForEachHelpLine(command.synopsis, [&](std::string_view form) {
      out += ".B ostrel " + Roff(command.name) + "\n" + Roff(form) + "\n.br\n";
    });
  }
  out +=
      ".B ostrel\n\\-\\-help | \\-\\-version | \\-\\-man\n"
      ".SH DESCRIPTION\n"
      "A product maker adapts Ostrel Install through the files of its first disc: install.ini, "
      "the compiled menu script install.dat and the pictures of setup_res. \\fBostrel\\fR "
      "assembles that script, checks the discs before they are pressed and shows the menu "
      "as a user will see it. Each command takes \\-\\-help.\n"
      ".SH COMMANDS\n";
  for (const ToolCommand& command : kCommands) {
    out += ".SS ostrel " + Roff(command.name) + "\n";
    out += Roff(command.summary) + ".\n.PP\n";
    ForEachHelpLine(command.help, [&](std::string_view line) {
      std::string_view name;
      std::string_view text;
      // A blank line of the help becomes a paragraph break. Nothing is folded here, because roff
      // fills the lines itself.
      if (line.empty()) {
        out += ".PP\n";
      } else if (SplitOption(line, name, text)) {
        out += ".TP\n.B " + Roff(name) + "\n" + Roff(text) + "\n";
      } else {
        out += Roff(line) + "\n";
      }
    });
  }
  out +=
      ".SH SEE ALSO\n"
      "docs/reference.md (every instruction, install.ini key and picture), "
      "docs/script-assembly.md, docs/lint-and-preview.md, docs/headless.md.\n";
  return out;
}

// Returns the exit code of the process: 0 after a help, version or manual text, 2 when no command
// is found, otherwise whatever the command returns. The words tested first win over the table, so
// a command of the same name could not be reached.
int RunTool(int argc, char** argv) {
  const std::string_view first = argc >= 2 ? argv[1] : "";
  if (first == "--help" || first == "-h" || first == "help") {
    // An unknown name after help is no error: the general usage is printed instead, still with
    // exit code 0.
    const ToolCommand* command = argc >= 3 ? FindToolCommand(argv[2]) : nullptr;
    // The temporary strings live until the end of the full statement, so the pointers hold while
    // fputs reads them.
    std::fputs(command ? CommandHelp(*command).c_str() : ToolUsage().c_str(), stdout);
    return 0;
  }
  if (first == "--version") {
    std::fputs(ToolVersion().c_str(), stdout);
    return 0;
  }
  if (first == "--man") {
    std::fputs(ManPage().c_str(), stdout);
    return 0;
  }
  const ToolCommand* command = FindToolCommand(first);
  if (!command) {
    // A bare `ostrel` gets the usage without this message, but the same exit code 2.
    if (!first.empty()) std::fprintf(stderr, "ostrel: no command '%s'\n", argv[1]);
    std::fputs(ToolUsage().c_str(), stderr);
    return 2;
  }
  // Help is looked for before the command runs, so asking for it has no other effect. Without
  // helpAnywhere only the argument right after the command is looked at: `ostrel run PROGRAM
  // --help` passes --help on to PROGRAM, while `ostrel run --help` explains run.
  for (int i = 2; i < (command->helpAnywhere ? argc : std::min(argc, 3)); ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(CommandHelp(*command).c_str(), stdout);
      return 0;
    }
  }
  // The command sees its own arguments from index 0, without the program's or its own name. A
  // command was found, so argc is at least 2 and the count is never negative.
  return command->run(argc - 2, argv + 2);
}

}  // namespace ostrel::tools
