// The install menu (INSTMENU, or INSTMENU1 without the custom install).
//
// The first dialog of a fresh install: the user types or browses for the
// destination folder and picks a normal, full or custom install, while a
// help line at the bottom explains the control under the pointer. On
// "インストール" the typed folder is checked and completed with INSTALL_PATH,
// the free space measured and the status bytes of every title filled for
// the chosen kind; then the summary (N_MSG, F_MSG) or the selection list
// (C_MSG) confirms it, and only with room on the drive does the menu close
// with the install Confirmed. "中止" closes it with the install Idle; the
// close box leaves the install's phase alone.
#pragma once

#include <string_view>

#include "core/app_state.h"
#include "platform/platform.h"
#include "settings/profile.h"

namespace ostrel::dialogs {

// Why a typed destination folder is refused. Malformed input (everything
// up to ParentComponent) puts the default folder back into the edit box; a folder
// that is well formed but unusable keeps what the user typed.
enum class FolderProblem {
  None,
  Empty,
  NoDrive,          // the second character is not a colon ("\\server\share")
  Relative,         // "C:" or "C:games": relative to a drive's current folder
  BadCharacter,     // one Windows refuses in names: < > " | ? *, a colon, a control character
  ParentComponent,  // a ".." component
  UnknownDrive,     // no such drive
  TooLong,          // with INSTALL_PATH it would not fit in 259 characters
};

bool ResetsToDefault(FolderProblem problem);

// Checks a typed folder (CP932) and, when it is fine, gives it completed
// with the subfolder: appended whole, or without its leading backslash when
// the folder ends with one (a drive root).
FolderProblem CompleteFolder(std::string_view typed, std::string_view subfolder, platform::Files& files,
                             Path& out);

class InstallMenuDialog final : public platform::DialogHandler {
 public:
  InstallMenuDialog(AppState& app, platform::Services& services) : app_(app), services_(services) {}

  void OnInit(platform::DialogView& view) override;
  void OnCommand(platform::DialogView& view, int id) override;
  void OnListClick(platform::DialogView&, int, int) override {}
  void OnClose(platform::DialogView& view) override;
  // The hover help: the first control of the table under the pointer names
  // the help line's text; over none of them the line is empty.
  void OnTimer(platform::DialogView& view) override;

  // How often the help line looks at the pointer.
  static constexpr int kHoverPeriodMs = 100;

 private:
  void Install(platform::DialogView& view);
  // Fills the status bytes and the total for the chosen kind and runs its
  // confirming dialog; true when it was confirmed.
  bool Confirmed();
  Path DefaultFolder() const;

  AppState& app_;
  platform::Services& services_;
  Text helpShown_;
};

}  // namespace ostrel::dialogs
