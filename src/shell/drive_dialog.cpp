#include "shell/drive_dialog.h"

#include "core/ascii.h"
#include "resources/dialog_template.h"

namespace ostrel::shell {

std::string DriveEntryText(char letter) { return std::string("[-") + AsciiLower(letter) + "-]"; }

Text SelectionFromEntry(std::string_view entry) {
  if (entry.size() == 5 && entry.starts_with("[-") && entry.ends_with("-]")) {
    const char drive[] = {entry[2], ':', '\0'};
    return Text::Cut(drive);
  }
  if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']') {
    Text folder = Text::Cut(entry.substr(1, entry.size() - 2));
    std::string withSeparator(folder.view());
    withSeparator.push_back('\\');
    if (!folder.Assign(withSeparator)) folder.Clear();
    return folder;
  }
  return Text::Cut(entry);
}

bool AnyCdRomDrive(platform::Files& files) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    if (files.DriveTypeOf(root) == platform::DriveType::CdRom) return true;
  }
  return false;
}

void DriveDialog::FillList(platform::DialogView& view) {
  view.ComboClear(resources::kCdMenuDriveList);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    const platform::DriveType type = files_.DriveTypeOf(root);
    if (type == platform::DriveType::NoRootDir || type == platform::DriveType::Unknown) continue;
    view.ComboAdd(resources::kCdMenuDriveList, DriveEntryText(letter).c_str());
  }
}

void DriveDialog::OnInit(platform::DialogView& view) {
  FillList(view);
  app_.SelectedDrive.Clear();
}

void DriveDialog::OnCommand(platform::DialogView& view, int id) {
  if (id == resources::kCdMenuOk) {
    OnClose(view);
  } else if (id == resources::kCdMenuDriveList) {
    SelectionChanged(view);
  }
}

void DriveDialog::OnListClick(platform::DialogView&, int, int) {}

void DriveDialog::OnClose(platform::DialogView& view) { view.End(0); }

void DriveDialog::SelectionChanged(platform::DialogView& view) {
  const Text entry = view.ComboSelection(resources::kCdMenuDriveList);
  app_.SelectedDrive = SelectionFromEntry(entry.view());
  if (app_.SelectedDrive == app_.PreviousDrive) return;

  // The drive of the selection is its first two characters; a file name
  // gives a root no drive has, and is rejected like a hard disk.
  const std::string_view selected = app_.SelectedDrive.view();
  const std::string root = std::string(selected.substr(0, 2)) + "\\";
  if (files_.DriveTypeOf(root.c_str()) != platform::DriveType::CdRom) {
    app_.SelectedDrive.Clear();
    app_.DriveListSpec = Text::Cut("*.*");
    FillList(view);
  }
  app_.PreviousDrive = app_.SelectedDrive;
}

}  // namespace ostrel::shell
