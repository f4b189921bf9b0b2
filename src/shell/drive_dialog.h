// The disc drive dialog (template CD_MENU).
//
// When the installer is started from a drive that is not a CD-ROM drive it
// asks, before any window of its own exists, which drive holds the disc. The
// drop-down list offers the drives as the system's directory list shows
// them ("[-d-]"); a selection is tested at once, and anything that is not a
// CD-ROM drive is silently rejected: the choice is cleared and the list
// filled again. OK and the close box both end the dialog with result 0;
// the launch sequence then reads SelectedDrive ("d:" or empty).
#pragma once

#include <string>

#include "core/app_state.h"
#include "platform/platform.h"

namespace ostrel::shell {

// The list entry of a drive letter: "[-d-]".
std::string DriveEntryText(char letter);
// What a list entry selects, as the system's directory list reports it: a
// drive entry "[-d-]" gives "d:", a folder entry "[name]" gives "name\", and
// a file entry gives its name.
Text SelectionFromEntry(std::string_view entry);

// Whether any drive of the file service is a CD-ROM drive.
bool AnyCdRomDrive(platform::Files& files);

class DriveDialog final : public platform::DialogHandler {
 public:
  DriveDialog(AppState& app, platform::Files& files) : app_(app), files_(files) {}

  void OnInit(platform::DialogView& view) override;
  void OnCommand(platform::DialogView& view, int id) override;
  void OnListClick(platform::DialogView& view, int id, int row) override;
  void OnClose(platform::DialogView& view) override;

 private:
  // The drives the file service knows, in letter order. The list offers no
  // file entries: this system has no current folder to list.
  void FillList(platform::DialogView& view);
  void SelectionChanged(platform::DialogView& view);

  AppState& app_;
  platform::Files& files_;
};

}  // namespace ostrel::shell
