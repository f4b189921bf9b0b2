// The reference for product makers: made from the opcode and key tables,
// it names every row of both, each in its place, and docs/reference.md is
// its current output.
#include "tools/reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "resources/dialog_template.h"
#include "script/opcodes.h"
#include "settings/ini_keys.h"

namespace ostrel::tools {
namespace {

// The text from a heading to the next heading of its level or above.
std::string Section(const std::string& text, const std::string& heading) {
  // The newlines on both sides make the heading match a whole line only, so a longer heading that
  // begins the same isn't taken. An absent heading gives an empty string.
  const size_t start = text.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  // The hashes and the space after them: "#### `Jump` (5)" gives five characters, hence the size
  // less one below for its level of 4.
  const std::string level = heading.substr(0, heading.find(' ') + 1);
  size_t end = start + heading.size() + 2;
  while ((end = text.find("\n#", end)) != std::string::npos) {
    // With a level of 4, a "###" line counts 3 hashes and ends the section, while "#####" counts 5
    // and stays inside it as a subsection.
    const size_t hashes = text.find_first_not_of('#', end + 1) - end - 1;
    if (hashes <= level.size() - 1) break;
    ++end;
  }
  // Without a later heading of that level the section runs to the end of the text. The result
  // starts with the newline before its heading, so searches for "\n| " work on rows.
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST(Reference, NamesEveryOpcodeWithItsOperands) {
  const std::string text = Reference();
  // Each opcode must appear twice: as a row of the list, by number and name, and as an entry of
  // its own under a heading made from both.
  for (const script::OpcodeInfo& op : script::OpcodeTable()) {
    const std::string name(op.name);
    const std::string number = std::to_string(op.number);
    EXPECT_NE(text.find("| " + number + " | `" + name + "` | "), std::string::npos) << name;
    const std::string entry = Section(text, "#### `" + name + "` (" + number + ")");
    // Stops here on a missing entry: in an empty string the absence checks below would pass for an
    // opcode without result or blocks.
    ASSERT_FALSE(entry.empty()) << name;
    EXPECT_NE(entry.find(std::string(op.doc.does)), std::string::npos) << name;
    // Comparing the two truth values checks both directions: the line must be there when the table
    // has a result and must not be there when it has none. The next check does the same for
    // blocks.
    EXPECT_EQ(entry.find("Leaves in its variable: ") != std::string::npos, !op.doc.result.empty()) << name;
    EXPECT_EQ(entry.find("\nHolds ") != std::string::npos, !op.doc.blocks.empty()) << name;
  }
  // Operands that share a meaning share a row; the kinds come from the table.
  const std::string showText = Section(text, "#### `ShowText` (706)");
  EXPECT_NE(showText.find("```\nShowText layer, font, w, h, soften, red, green, blue, text\n```"),
            std::string::npos)
      << showText;
  EXPECT_NE(showText.find("| red, green, blue | byte 0..255, or `$var` | the text colour |"),
            std::string::npos)
      << showText;
  EXPECT_NE(showText.find("| w | short -32768..32767, or `$var` | "), std::string::npos) << showText;
  const std::string jump = Section(text, "#### `Jump` (5)");
  EXPECT_NE(jump.find("| target | address: a label | where to go on |"), std::string::npos) << jump;
}

TEST(Reference, NamesEveryKeyInItsSection) {
  const std::string text = Reference();
  const std::string main = Section(text, "### Section `[M_install]`: the product");
  const std::string title = Section(text, "### A title's section (named by `InstNo_N`)");
  const std::string directx = Section(text, "### Section `[DirectX]`");
  const std::string debug = Section(text, "### Section `[Debug]` of InstallDebug.ini (developer switches)");
  for (const settings::KeyDescription& key : settings::AllKeys()) {
    // A numbered key stands for a run of names, so it is looked up by the one for number 0, the
    // first name in its row.
    const std::string name = key.numbered == nullptr
                                 ? std::string(key.key)
                                 : std::string(settings::NumberedKeyName(*key.numbered, 0).view());
    // A key with no section belongs to a title, whose section has no fixed name. The null check
    // must come before the string_view is made, which can't be built from a null pointer.
    const std::string* section = &title;
    if (key.section != nullptr) {
      const std::string_view s = key.section;
      // Any section other than the first two is looked for under Debug, so keys of a new section
      // need a branch here.
      section = s == settings::ini::kMainSection      ? &main
                : s == settings::ini::kDirectXSection ? &directx
                                                      : &debug;
    }
    // The pattern stops at the closing backquote, without the cell's bar, because a numbered key's
    // row goes on with a comma and its next name.
    const size_t row = section->find("\n| `" + name + "`");
    ASSERT_NE(row, std::string::npos) << name;
    // The search starts at the key's row, so the same meaning told for an earlier key doesn't
    // count.
    EXPECT_NE(section->find(key.meaning, row), std::string::npos) << name;
  }
  // Defaults and buffers as the reader has them; a CP932 default as UTF-8.
  EXPECT_NE(main.find("| `InstallStopMsg` | string | empty | 100 (99 kept) |"), std::string::npos);
  // The last cell gives the buffer's size and, in brackets, how much of a value is kept, one less:
  // 259 of 260. For the integer below that cell is empty.
  EXPECT_NE(main.find("| `CDChkMsg` | string | \"ディスクを正しくセットして下さい\" | 260 (259 kept) |"),
            std::string::npos);
  EXPECT_NE(main.find("| `Install_Mode` | integer, 8 bits | 1 |  |"), std::string::npos);
  EXPECT_NE(title.find("| `FILE_NAME00`, `FILE_NAME01`, … | string |"), std::string::npos);
}

// Every control a script can address is told, and nothing is told of a
// control the templates lack.
TEST(Reference, TellsEveryControlOfEveryDialog) {
  const std::string text = Reference();
  // First from the templates to the text: each control with an id of 0 or more needs a meaning and
  // a row in its dialog's section.
  for (const resources::DialogTemplate* dialog : resources::AllDialogTemplates()) {
    const std::string name(dialog->name);
    const std::string section = Section(text, "### " + name + ": \"" + std::string(dialog->caption) + "\"");
    ASSERT_FALSE(section.empty()) << name;
    for (const resources::ControlTemplate& control : dialog->controls) {
      if (control.id < 0) continue;
      const std::string_view meaning = ControlMeaning(name, control.id);
      EXPECT_FALSE(meaning.empty()) << name << " " << control.id;
      EXPECT_NE(section.find("\n| " + std::to_string(control.id) + " | "), std::string::npos) << name;
    }
  }
  // Then from the notes back to the templates, so a note left behind when its control is removed
  // or renumbered fails here.
  for (const ControlNote& note : ControlNotes()) {
    const resources::DialogTemplate* dialog = resources::TemplateNamed(note.dialog);
    // Must stop the test on an unknown dialog name, as the loop below goes through the pointer.
    ASSERT_NE(dialog, nullptr) << note.dialog;
    bool found = false;
    for (const resources::ControlTemplate& control : dialog->controls) found = found || control.id == note.id;
    EXPECT_TRUE(found) << note.dialog << " has no control " << note.id;
  }
  const std::string menu = Section(text, "### INSTMENU: \"インストールメニュー\"");
  EXPECT_NE(menu.find("| 1013 | radio button | \"カスタムインストール\" | a custom install | `click ID` |"),
            std::string::npos)
      << menu;
  // The close box is no control of the template and has no id, so its row starts with the word a
  // script clicks it by.
  EXPECT_NE(menu.find("| close | close box | | as 中止 | `click close` |"), std::string::npos) << menu;
  const std::string drives = Section(text, "### CD_MENU: \"StudioOstrel_Install\"");
  EXPECT_NE(drives.find("| close | close box | | as OK | `click close` |"), std::string::npos) << drives;
}

TEST(Reference, DocsHoldTheCurrentReference) {
  // Binary mode keeps line endings as they are, so the comparison is byte for byte. A file that
  // can't be opened reads as empty and fails the comparison.
  std::ifstream in(OSTREL_SOURCE_DIR "/docs/reference.md", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  const std::string checkedIn((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A change to a table that alters the reference's text fails here until the document is written
  // anew.
  EXPECT_EQ(checkedIn, Reference()) << "docs/reference.md differs from the tables: write it anew with "
                                       "`build/release/tools/ostrel reference "
                                       ">docs/reference.md`";
}

}  // namespace
}  // namespace ostrel::tools
