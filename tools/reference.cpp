/*
 * Builds the product maker's reference as one Markdown string and prints it. The Append functions
 * add their chapters to the same string in a fixed order, walking the opcode and key tables of the
 * script and settings modules, so that names, numbers, defaults and ranges come from there. The
 * opcode groups and the setup_res rows are kept by hand in this file. The command has the whole
 * text ready before it writes a byte.
 */
#include "tools/reference.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "core/cp932.h"
#include "script/opcodes.h"
#include "settings/ini_keys.h"

namespace ostrel::tools {
namespace {

using script::OpcodeInfo;
using script::OperandKind;
using settings::KeyDescription;

// The groups of the opcode table, by their first number.
struct OpcodeGroup {
  std::uint16_t first;
  std::string_view title;
};
// Must ascend by first, since AppendInstructions goes through it once, beside the opcode table. A
// group has no end of its own and runs up to the next one's first: an opcode numbered 104 would
// stand under the group of 101, one numbered 105 under pointer regions.
constexpr OpcodeGroup kGroups[] = {
    {0, "Variables and control flow"},
    {101, "Pictures, positions, visibility"},
    {105, "Pointer regions"},
    {200, "Install, uninstall, discs, document, starting a title"},
    {300, "Commit"},
    {301, "Transitions, moves, frame animation"},
    {400, "Arithmetic"},
    {500, "Comparisons and conditional jumps"},
    {600, "The game disc and the engine's state"},
    {613, "Time left, numbers, overlay pictures, fonts, text"},
};

// What the pictures and files of setup_res are: which key or instruction
// names them, the size they must have, what their pixels mean.
struct ResourceKind {
  std::string_view what;
  std::string_view namedBy;
  std::string_view size;
  std::string_view meaning;
};
// AppendResources copies these texts into table rows as they are, without Cell, so a | in one of
// them would have to be escaped here.
constexpr ResourceKind kResources[] = {
    {"Layer picture (backgrounds, buttons, panels)", "`LoadPicture` (its second operand)", "any",
     "What a layer shows. Frames of a `StartFrames` animation lie side by side in one picture."},
    {"Picture mask", "`LoadPicture`, `LoadOverlay` (their third operand)", "the picture's",
     "The picture's opacity: the brightness of each pixel, the mean of red, green and blue; white opaque, "
     "black transparent, grey in between."},
    {"Digit strip", "`LoadOverlay`, used by `ShowNumber`",
     "at least left + 10 × (right − left) wide and bottom high",
     "The digits 0 to 9 side by side, each (right − left) wide, digit 0 in the cell `ShowNumber` names. A "
     "mask "
     "of the strip's size makes the digits' surroundings and the blank leading positions transparent."},
    {"Wipe order", "`MaskWipe`, `InvertedMaskWipe`, `MaskWipeAll`, `InvertedMaskWipeAll`",
     "the window's (`wnd_siz_x` × `wnd_siz_y`)",
     "When each pixel of a change appears: bright pixels first for `MaskWipe`, dark first for the inverted "
     "wipes. A gradient from white at the left to black at the right wipes from the left."},
    {"Window mask", "`wnd_MskFile`", "the window's",
     "The window's shape: pixels brighter than 128 belong to the window, darker ones are cut away."},
    {"Cursor", "`CURSOR`", "the file's", "A cursor file (`.cur`), the pointer over the window."},
    {"Icon", "`ICON`", "the file's", "An icon file (`.ico`), the window's icon."},
    {"Document", "`DOCUMENT`, opened by `ShowDocument`", "-",
     "A text file (CP932) shown in the system's text viewer."},
};

std::string Utf8(std::string_view cp932) { return Cp932ToUtf8Lossy(cp932); }

std::string Number(std::int64_t n) { return std::to_string(n); }

// A table cell: a | would end it.
std::string Cell(std::string_view text) {
  // Turns a|b into a\|b, which Markdown shows as a plain | inside the cell. A line break passes
  // through unchanged and would end the row, so the texts given here have to be one line.
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

// Byte, short and word take their limits from RangeOf, so the text follows the script module; of
// these three only word gets no $var form. The switch has no default, which lets a compiler warn
// about a kind that was added but not handled.
std::string KindText(OperandKind kind) {
  const script::OperandRange range = script::RangeOf(kind);
  switch (kind) {
    case OperandKind::Byte:
    case OperandKind::Short:
      return std::string(script::OperandKindName(kind)) + " " + Number(range.low) + ".." +
             Number(range.high) + ", or `$var`";
    case OperandKind::Long:
      return "long, 32 bits, or `$var`";
    case OperandKind::Var:
      return "variable `$var`";
    case OperandKind::Addr:
      return "address: a label";
    case OperandKind::Str:
      return "string";
    case OperandKind::Word:
      return std::string(script::OperandKindName(kind)) + " " + Number(range.low) + ".." + Number(range.high);
  }
  return "";
}

// An operand of a description: its name and its meaning (empty: that of the
// one before).
struct NamedOperand {
  std::string_view name;
  std::string_view meaning;
};

// Reads a description such as "red: The color | green | blue": it gives red with "The color", then
// green and blue with empty meanings. Only the first colon and space of a part divides it, so a
// meaning may hold more. The results are views into names, whose text has to outlive them.
std::vector<NamedOperand> SplitOperands(std::string_view names) {
  std::vector<NamedOperand> out;
  while (!names.empty()) {
    const size_t end = names.find(" | ");
    std::string_view one = names.substr(0, end);
    names.remove_prefix(end == std::string_view::npos ? names.size() : end + 3);
    const size_t colon = one.find(": ");
    if (colon == std::string_view::npos) {
      out.push_back({one, {}});
    } else {
      out.push_back({one.substr(0, colon), one.substr(colon + 2)});
    }
  }
  return out;
}

// An operand's place in the description is also its index into op.Kind, so the description has to
// list the operands in the order Kind counts them; otherwise a name gets another operand's kind.
void AppendOpcode(std::string& out, const OpcodeInfo& op) {
  const std::vector<NamedOperand> operands = SplitOperands(op.doc.operands);
  out += "#### `" + std::string(op.name) + "` (" + Number(op.number) + ")\n\n```\n" + std::string(op.name);
  for (size_t i = 0; i < operands.size(); ++i)
    out += std::string(i == 0 ? " " : ", ") + std::string(operands[i].name);
  out += "\n```\n\n" + std::string(op.doc.does) + "\n\n";
  if (!operands.empty()) {
    out += "| operand | kind | meaning |\n|---|---|---|\n";
    // Operands that share a meaning share a row: "red, green, blue".
    for (size_t i = 0; i < operands.size();) {
      // A row grows only over operands that have no meaning of their own and are of the same kind.
      // Were green of another kind in "red: The color | green | blue", it would start a new row
      // with an empty meaning cell. Starting at i + 1 makes each pass take at least one operand.
      size_t end = i + 1;
      while (end < operands.size() && operands[end].meaning.empty() && op.Kind(end) == op.Kind(i)) ++end;
      std::string names;
      for (size_t j = i; j < end; ++j) names += (j == i ? "" : ", ") + std::string(operands[j].name);
      out += "| " + names + " | " + KindText(op.Kind(i)) + " | " + Cell(operands[i].meaning) + " |\n";
      i = end;
    }
    out += '\n';
  }
  if (!op.doc.result.empty()) out += "Leaves in its variable: " + std::string(op.doc.result) + ".\n\n";
  if (!op.doc.blocks.empty()) out += "Holds " + std::string(op.doc.blocks) + ".\n\n";
}

void AppendInstructions(std::string& out) {
  out +=
      "## Instructions\n\n"
      "The instructions of the menu script, as `ostrel asm` takes them (docs/script-assembly.md) and "
      "`ostrel dis` prints them, by group and number. Each thread runs one instruction a millisecond or so, "
      "and every instruction returns at once unless it says what it holds. Operand kinds:\n\n"
      "| kind | bytes | written as |\n|---|---|---|\n";
  // Listed by hand: a new operand kind needs adding here as well as in KindText.
  for (const OperandKind kind : {OperandKind::Byte, OperandKind::Short, OperandKind::Long, OperandKind::Var,
                                 OperandKind::Addr, OperandKind::Str, OperandKind::Word}) {
    const size_t size = script::OperandSize(kind);
    out += "| " + std::string(script::OperandKindName(kind)) + " | " +
           (size == 0 ? std::string("its bytes and a 0") : Number(static_cast<std::int64_t>(size))) + " | " +
           KindText(kind) + " |\n";
  }
  out +=
      "\nA value operand (byte, short, long) written as `$var` takes the variable's value when the "
      "instruction runs: a byte its low 8 bits, a short its low 16 bits as a signed number. A long is "
      "signed unless the instruction says otherwise. Strings are CP932 text; file names are relative to "
      "`setup_res`. Layers, overlays and font slots are numbered 0 to 254; 255 names none, and an "
      "instruction given it does nothing.\n\n"
      "| number | instruction | does |\n|---|---|---|\n";
  for (const OpcodeInfo& op : script::OpcodeTable()) {
    // The first sentence with its full stop: for "Waits. Then goes on." find gives 5 and the cut
    // is 6 characters. Without a ". " find gives npos, which plus 1 wraps to 0, so first is empty
    // and the whole text is taken instead.
    std::string_view first = op.doc.does.substr(0, op.doc.does.find(". ") + 1);
    if (first.empty()) first = op.doc.does;
    out += "| " + Number(op.number) + " | `" + std::string(op.name) + "` | " + Cell(first) + " |\n";
  }
  out += '\n';
  size_t group = 0;
  for (const OpcodeInfo& op : script::OpcodeTable()) {
    // Puts a group's heading before the first opcode at or past its first number, which needs the
    // opcode table in ascending order. A loop, not a single test, because one opcode may pass the
    // start of several groups; a group without opcodes then shows a heading with nothing under it.
    while (group < std::size(kGroups) && kGroups[group].first <= op.number) {
      out += "### " + std::string(kGroups[group].title) + "\n\n";
      ++group;
    }
    AppendOpcode(out, op);
  }
}

std::string KeyName(const KeyDescription& key) {
  if (key.numbered == nullptr) return "`" + std::string(key.key) + "`";
  // Numbers 0 and 1 show the pattern of a numbered key. Each view is copied into a string while
  // the temporary name it points into still exists.
  return "`" + std::string(settings::NumberedKeyName(*key.numbered, 0).view()) + "`, `" +
         std::string(settings::NumberedKeyName(*key.numbered, 1).view()) + "`, …";
}

// Goes through all keys once for each section, so keys keep their table order within it. A key
// whose section has no row in kSections appears nowhere, so a new section needs a row there.
void AppendKeys(std::string& out) {
  out +=
      "## install.ini\n\n"
      "A Windows profile file in CP932 beside the installer. Section and key names are found without "
      "regard to case. An integer is the decimal number at the start of its value (a missing key gives "
      "the default; text that is no number gives 0); a count kept in 8 bits uses the low 8 bits of it. A "
      "string longer than its buffer is cut to the buffer less one byte. The file is read at every use "
      "and never written. `ostrel lint` checks every key below.\n\n";
  struct Section {
    const char* name;  // null: the title sections
    std::string_view title;
  };
  constexpr Section kSections[] = {
      {settings::ini::kMainSection, "Section `[M_install]`: the product"},
      {nullptr, "A title's section (named by `InstNo_N`)"},
      {settings::ini::kDirectXSection, "Section `[DirectX]`"},
      {settings::ini::kDebugSection, "Section `[Debug]` of InstallDebug.ini (developer switches)"},
  };
  for (const Section& section : kSections) {
    out += "### " + std::string(section.title) + "\n\n";
    // Compares pointers, not text, which works because the row took its pointer from this same
    // constant.
    if (section.name == settings::ini::kDebugSection) {
      out +=
          "InstallDebug.ini lies beside install.ini and is read only when the installer starts from a "
          "drive that is not a CD-ROM drive; a pressed disc should not carry it.\n\n";
    }
    out += "| key | type | default | buffer | meaning |\n|---|---|---|---|---|\n";
    for (const KeyDescription& key : settings::AllKeys()) {
      // The null tests come first because a string_view must not be built from a null pointer; two
      // named sections are then compared by their text.
      const bool inSection = section.name == nullptr
                                 ? key.section == nullptr
                                 : key.section != nullptr && std::string_view(key.section) == section.name;
      if (!inSection) continue;
      std::string type;
      std::string def;
      std::string buffer = "";
      switch (key.type) {
        case KeyDescription::Type::String:
          type = "string";
          // For a string key textDefault has to point to text, if only an empty one, since its
          // first character is read.
          def = key.textDefault[0] == '\0' ? "empty" : "\"" + Utf8(key.textDefault) + "\"";
          // The size counts the ending 0: a buffer of 64 reads "64 (63 kept)".
          buffer = Number(static_cast<std::int64_t>(key.size)) + " (" +
                   Number(static_cast<std::int64_t>(key.size) - 1) + " kept)";
          break;
        case KeyDescription::Type::Int:
          type = "integer";
          def = Number(key.numberDefault);
          break;
        case KeyDescription::Type::Byte:
          type = "integer, 8 bits";
          def = Number(key.numberDefault);
          break;
      }
      out += "| " + KeyName(key) + " | " + type + " | " + Cell(def) + " | " + buffer + " | " +
             Cell(key.meaning) + " |\n";
    }
    out += '\n';
  }
}

void AppendResources(std::string& out) {
  out +=
      "## setup_res\n\n"
      "The folder beside the installer that holds the pictures, and the files `install.ini` names there. "
      "Pictures are BMP files, best uncompressed 24-bit; 1-, 4-, 8-, 16- and 32-bit files, run-length "
      "compressed ones and rows stored top-down are converted when they are read. A picture that does "
      "not load ends the menu with \"画像ファイルが存在しません。\"; a mask, a wipe order or a window "
      "mask that does not load is left out.\n\n"
      "| file | named by | size | what it is |\n|---|---|---|---|\n";
  for (const ResourceKind& kind : kResources) {
    out += "| " + std::string(kind.what) + " | " + std::string(kind.namedBy) + " | " +
           std::string(kind.size) + " | " + std::string(kind.meaning) + " |\n";
  }
  out += '\n';
}

}  // namespace

std::string Reference() {
  std::string out =
      "<!-- Made by `ostrel reference` from the program's tables; edit those, not this file. -->\n"
      "# Reference: instructions, install.ini, setup_res, dialogs\n\n"
      "Everything a product maker adapts: the instructions of the menu script `install.dat`, the keys of "
      "`install.ini`, the pictures of `setup_res`, and the dialogs a headless run answers.\n\n";
  AppendInstructions(out);
  AppendKeys(out);
  AppendResources(out);
  out += DialogReference();
  return out;
}

int ReferenceCommand(int argc, char**) {
  if (argc != 0) {
    std::fputs("usage: ostrel reference\n", stderr);
    return 2;
  }
  const std::string text = Reference();
  // Output is buffered, so a full disk may show only at the flush; both calls have to succeed
  // before the exit code says so.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) return 1;
  return 0;
}

}  // namespace ostrel::tools
