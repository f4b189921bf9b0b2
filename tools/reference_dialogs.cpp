// The dialogs section of the reference: each dialog template of the
// program with its controls, what each control is, when the dialog comes
// up and what follows it. The ids, kinds and texts come from the templates;
// what they mean is said here, and a test keeps the two in step.
#include <string>

#include "resources/dialog_template.h"
#include "tools/reference.h"

namespace ostrel::tools {
namespace {

using resources::ControlKind;

// Prose for one dialog, tied to its template by name alone. The members are views of string
// literals, so nothing here owns memory.
struct DialogNote {
  std::string_view dialog;
  std::string_view note;
  // Printed only if the template has a close box. Mostly it names the button whose effect the box
  // shares, as "as OK" does for CD_MENU.
  std::string_view closeBox;  // what the close box does
};

// A name must equal the template's exactly, case included. A mismatch raises no error: the section
// just loses its paragraph and its close box words. The order here does not affect the output,
// which follows the templates, and of two entries with one name the first wins. Each note is
// pasted in as Markdown, so backticks take effect.
constexpr DialogNote kDialogNotes[] = {
    {"CD_MENU",
     "At a start from a drive that is not a CD-ROM drive (a copy of the disc on a hard disk), unless "
     "InstallDebug.ini sets `DiskStart`, before the menu. Only a CD-ROM drive is accepted; OK or the close "
     "box "
     "with none chosen ends the program. The drives are listed as `[-d-]`: `pick \"[-d-]\"` chooses D:.",
     "as OK"},
    {"INSTMENU",
     "`InstallMenu` when nothing is installed yet and a custom install can be offered. The kind "
     "`Install_Mode` "
     "names is preselected (by default 1012, full). OK opens the kind's summary, N_MSG for 1011 and F_MSG "
     "for "
     "1012, or the list C_MSG for 1013; confirmed there and with room on the drive, the install is chosen "
     "(`InstallMenu` leaves 1). Cancelled there, or without room, the menu stays.",
     "as 中止"},
    {"INSTMENU1",
     "INSTMENU without the custom kind: when the product has one title and it lacks a voice or a music part, "
     "or every title has `INSTALL_ON=2`. `Install_Mode=2` preselects nothing here, and OK then opens C_MSG.",
     "as 中止"},
    {"N_MSG", "The summary of a normal install (the game parts; voice and music stay on the disc).",
     "as キャンセル"},
    {"F_MSG", "The summary of a full install (every part).", "as キャンセル"},
    {"C_MSG",
     "The list of a custom install: each title's row, its voice and music rows, and a blank row between "
     "titles. `row N` toggles row N; required titles (●) and what cannot be chosen do not change, and a "
     "voice "
     "or music part takes its game along.",
     "as キャンセル"},
    {"P_MSG",
     "`InstallMenu` when something is installed already (there is no install menu then): C_MSG's list for an "
     "additional install into the folder of the first one; installed parts are shown with ◇.",
     "as キャンセル"},
    {"U_INS",
     "`UninstallMenu` (after `UnInstallMsg_1`) when there is a choice: a required title, or several titles. "
     "Everything installed starts chosen for removal; `row N` toggles row N. With a single title there is no "
     "list, only the question \"セーブファイルも削除しますか？\" when `SaveFile` is set.",
     "as キャンセル"},
};

// The key is dialog and id together, because ids repeat with other meanings: 1000 is a folder in
// N_MSG but the list in C_MSG. "as in INSTMENU" is only text for the reader and no lookup follows
// it, so INSTMENU1 needs rows of its own. Each meaning lands in a Markdown table cell, where a
// line break or a bare | would split the row.
constexpr ControlNote kControlNotes[] = {
    {"CD_MENU", 1, "closes the dialog with the drive chosen"},
    {"CD_MENU", 5000, "the drives"},

    {"INSTMENU", 1001, "the folder to install into, below which `INSTALL_PATH` is added"},
    {"INSTMENU", 1002, "opens the folder browser (`browse`)"},
    {"INSTMENU", 1011, "a normal install"},
    {"INSTMENU", 1012, "a full install"},
    {"INSTMENU", 1013, "a custom install"},
    {"INSTMENU", 1, "goes on to the kind's summary or list"},
    {"INSTMENU", 2, "gives up: no install (`InstallMenu` leaves 0)"},
    {"INSTMENU", 2000, "the help line: what the control under the pointer does (`hover ID`)"},
    {"INSTMENU1", 1001, "as in INSTMENU"},
    {"INSTMENU1", 1002, "as in INSTMENU"},
    {"INSTMENU1", 1011, "as in INSTMENU"},
    {"INSTMENU1", 1012, "as in INSTMENU"},
    {"INSTMENU1", 1, "as in INSTMENU"},
    {"INSTMENU1", 2, "as in INSTMENU"},
    {"INSTMENU1", 2000, "as in INSTMENU"},

    {"N_MSG", 1000, "the folder the titles go to, `INSTALL_PATH` added"},
    {"N_MSG", 1001, "the room the install needs"},
    {"N_MSG", 1002, "the free room on that drive"},
    {"N_MSG", 1, "confirms: the room is checked and the install is chosen"},
    {"N_MSG", 2, "back to the install menu"},
    {"F_MSG", 1000, "as in N_MSG"},
    {"F_MSG", 1001, "as in N_MSG"},
    {"F_MSG", 1002, "as in N_MSG"},
    {"F_MSG", 1, "as in N_MSG"},
    {"F_MSG", 2, "as in N_MSG"},

    {"C_MSG", 1000,
     "the list: the title or part in column 0 (■ chosen, □ not, ● required), its size in column 1"},
    {"C_MSG", 2000, "the room the chosen parts need"},
    {"C_MSG", 2001, "the folder the titles go to"},
    {"C_MSG", 2002, "the free room on that drive"},
    {"C_MSG", 1, "confirms: the room is checked and the install is chosen"},
    {"C_MSG", 2, "back to the install menu"},
    {"P_MSG", 1000, "as in C_MSG; ◇ installed"},
    {"P_MSG", 2000, "as in C_MSG"},
    {"P_MSG", 2001, "the folder of the earlier install"},
    {"P_MSG", 2002, "as in C_MSG"},
    {"P_MSG", 1, "confirms: the room is checked and the install is chosen"},
    {"P_MSG", 2, "gives up: no install"},

    {"U_INS", 1000,
     "the list: the title or part in column 0 (■ remove, □ keep, ● required and removed, ○ required and "
     "kept, ◇ not installed), its size in column 1"},
    {"U_INS", 2000, "keeps the save files (shown only when `SaveFile` is set)"},
    {"U_INS", 2001, "the size of what is removed"},
    {"U_INS", 2002, "the free room after the removal"},
    {"U_INS", 1, "confirms: the uninstall is chosen (`UninstallMenu` leaves 1)"},
    {"U_INS", 2, "gives up: nothing is removed"},
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when ControlKind grows.
std::string_view KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
      return "button";
    case ControlKind::DefaultPushButton:
      return "button (default)";
    case ControlKind::RadioButton:
      return "radio button";
    case ControlKind::CheckBox:
      return "check box";
    case ControlKind::GroupBox:
      return "group box";
    case ControlKind::Static:
      return "text";
    case ControlKind::Edit:
      return "edit box";
    case ControlKind::DropDownList:
      return "drop-down list";
    case ControlKind::ListView:
      return "list";
  }
  // Reached only by a value outside the cases above; the table cell then stays empty.
  return "";
}

// Returns a pointer into the constant table, good for the whole run, or null for a dialog without
// a note, which the caller has to check.
const DialogNote* NoteOf(std::string_view dialog) {
  for (const DialogNote& note : kDialogNotes) {
    if (note.dialog == dialog) return &note;
  }
  return nullptr;
}

// What a maker's script does with a control of this kind.
std::string_view CommandFor(ControlKind kind) {
  // ID, TEXT, ENTRY and N are printed as they stand, as placeholders; the control's own id is in
  // the first column of the same row.
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
      return "`click ID`";
    case ControlKind::Edit:
      return "`set ID \"TEXT\"`";
    case ControlKind::DropDownList:
      return "`pick \"ENTRY\"`";
    case ControlKind::ListView:
      return "`row N`";
    // Captions and frames take no input, so their command cell is blank.
    case ControlKind::GroupBox:
    case ControlKind::Static:
      return "";
  }
  return "";
}

}  // namespace

// A view of the static table, not a copy, so it stays valid for the whole run.
std::span<const ControlNote> ControlNotes() { return kControlNotes; }

// Scans for the first row where both parts match: for C_MSG and 1000 it passes over the N_MSG and
// F_MSG rows with the same id.
std::string_view ControlMeaning(std::string_view dialog, int id) {
  for (const ControlNote& note : kControlNotes) {
    if (note.dialog == dialog && note.id == id) return note.meaning;
  }
  return {};
}

// Walks the templates, not the notes, so a dialog or control nobody described still appears, with
// blanks, while a note without a template is never printed.
std::string DialogReference() {
  std::string out =
      "## Dialogs\n\n"
      "The dialogs the program shows, by the names the headless transcript and the automation script "
      "use (`dialog NAME`; docs/headless.md), with the ids of their controls. Message boxes are no "
      "dialogs: they are answered with `box`.\n\n";
  for (const resources::DialogTemplate* dialog : resources::AllDialogTemplates()) {
    out += "### " + std::string(dialog->name) + ": \"" + std::string(dialog->caption) + "\"\n\n";
    // Looked up once and used twice: for the paragraph here and for the close box row after the
    // controls.
    const DialogNote* note = NoteOf(dialog->name);
    if (note != nullptr) out += std::string(note->note) + "\n\n";
    // Five columns; the control rows and the close box row below must keep to the same number of
    // cells.
    out += "| id | control | text | what it is | command |\n|---|---|---|---|---|\n";
    for (const resources::ControlTemplate& control : dialog->controls) {
      // A negative id cannot be named in a command, so such controls are left out; id 0 would
      // still be listed.
      if (control.id < 0) continue;
      // A control without text gets an empty cell instead of a bare pair of quotes.
      const std::string text = control.text.empty() ? "" : "\"" + std::string(control.text) + "\"";
      out += "| " + std::to_string(control.id) + " | " + std::string(KindName(control.kind)) + " | " + text +
             " | " + std::string(ControlMeaning(dialog->name, control.id)) + " | " +
             std::string(CommandFor(control.kind)) + " |\n";
    }
    // The close box is a flag of the template, not one of its controls, so it gets a row of its
    // own, with the word close in place of an id.
    if (dialog->closeBox) {
      out += "| close | close box | | " + std::string(note != nullptr ? note->closeBox : "") +
             " | `click close` |\n";
    }
    // The blank line ends the table, so the next dialog's heading is not taken for another row.
    out += '\n';
  }
  return out;
}

}  // namespace ostrel::tools
