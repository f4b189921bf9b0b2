// The reference for product makers, made from the program's own tables:
// every instruction of the menu script (the opcode table), every key of
// install.ini and InstallDebug.ini (the key table) and the pictures setup_res
// holds, and the dialogs with their controls. `ostrel reference` prints it;
// docs/reference.md is its output.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ostrel::tools {

std::string Reference();  // Markdown

// The dialogs part of it (reference_dialogs.cpp): each template's controls
// as the templates give them, with what each one is.
std::string DialogReference();
struct ControlNote {
  std::string_view dialog;  // the template's name
  int id;
  std::string_view meaning;
};
std::span<const ControlNote> ControlNotes();
// The meaning of a control, or empty when none is written.
std::string_view ControlMeaning(std::string_view dialog, int id);

int ReferenceCommand(int argc, char** argv);  // ostrel reference

}  // namespace ostrel::tools
