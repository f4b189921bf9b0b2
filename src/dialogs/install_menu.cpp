/*
 * Turns a typed folder and a chosen install kind into a completed path, title status bytes and a
 * needed total, all left in the shared AppState. OnInit has to run first, because it sets the
 * drive root and subfolder that the later steps build on. OK starts a chain: CompleteFolder checks
 * the edit box's text, the free space is stored, Confirmed fills the titles and runs a second
 * dialog, and CheckRoom has the last word. A failure along the way leaves the menu open.
 */
#include "dialogs/install_menu.h"

#include <array>
#include <string>

#include "boxes/message_box.h"
#include "core/cp932.h"
#include "dialogs/item_selection.h"
#include "dialogs/summary_dialog.h"
#include "dialogs/title_table.h"
#include "resources/dialog_template.h"

namespace ostrel::dialogs {
namespace {

using platform::DialogView;

struct HoverHelp {
  int controlId;
  std::string_view text;  // UTF-8
};

// The help lines, earliest match first.
constexpr std::array<HoverHelp, 6> kHoverHelp = {{
    {resources::kInstMenuNormal, "標準的な内容でゲームをインストールします"},
    {resources::kInstMenuFull, "全てのゲームデータをインストールします"},
    {resources::kInstMenuCustom, "インストールするゲームの内容を選択できます"},
    {resources::kInstMenuBrowse, "インストールする場所を変更できます"},
    {resources::kDialogOk, "インストールを開始します"},
    {resources::kDialogCancel, "インストールを中止します"},
}};

// The components of a CP932 path after its "X:\", split at backslashes
// that are not the second byte of a double-byte character.
template <class Visit>
void ForEachCharacter(std::string_view path, Visit visit) {
  // visit sees single-byte characters, each with its byte index. The bytes 83 5C are one
  // double-byte character, so their 5C is not reported as a backslash. A lead byte that ends the
  // path has no partner and is visited as it is.
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (IsCp932Lead(c) && i + 1 < path.size()) {
      ++i;  // its second byte may look like '\' or '|', and is neither
      continue;
    }
    visit(i, static_cast<char>(c));
  }
}

bool EndsWithBackslash(std::string_view path) {
  bool last = false;
  // Each visit overwrites last, so the final one decides. A path that ends in a double-byte
  // character gets no visit for its end, and last stays false from the earlier ones.
  ForEachCharacter(path, [&](std::size_t i, char c) { last = c == '\\' && i + 1 == path.size(); });
  return last;
}

}  // namespace

bool ResetsToDefault(FolderProblem problem) {
  switch (problem) {
    case FolderProblem::Empty:
    case FolderProblem::NoDrive:
    case FolderProblem::Relative:
    case FolderProblem::BadCharacter:
    case FolderProblem::ParentComponent:
      return true;
    case FolderProblem::None:
    case FolderProblem::UnknownDrive:
    case FolderProblem::TooLong:
      return false;
  }
  return false;
}

// The checks go from the shape of the text to the drive, and the first problem found is the one
// reported: a bad character wins over a ".." component. out is not touched before the text and the
// drive have passed.
FolderProblem CompleteFolder(std::string_view typed, std::string_view subfolder, platform::Files& files,
                             Path& out) {
  if (typed.empty()) return FolderProblem::Empty;
  if (typed.size() < 2 || typed[1] != ':') return FolderProblem::NoDrive;
  if (typed.size() < 3 || typed[2] != '\\') return FolderProblem::Relative;
  bool bad = false;
  std::size_t componentStart = 3;
  bool parent = false;
  ForEachCharacter(typed, [&](std::size_t i, char c) {
    if (i == 1) return;  // the drive's colon
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*' || c == ':')
      bad = true;
    // The root's own backslash at index 2 ends no component. In "C:\a\..\b" the one at 4 ends "a"
    // and moves the start to 5, and the one at 7 ends "..", which sets parent.
    if (c == '\\' && i >= 3) {
      parent = parent || typed.substr(componentStart, i - componentStart) == "..";
      componentStart = i + 1;
    }
  });
  // The last component has no backslash after it, so the walk has not compared it yet.
  parent = parent || typed.substr(componentStart) == "..";
  if (bad) return FolderProblem::BadCharacter;
  if (parent) return FolderProblem::ParentComponent;
  const char root[] = {typed[0], ':', '\\', '\0'};
  if (files.DriveTypeOf(root) == platform::DriveType::NoRootDir) return FolderProblem::UnknownDrive;

  std::string completed(typed);
  // With the subfolder "\Games", the folder "C:\" gives "C:\Games" and "C:\My" gives
  // "C:\My\Games". The first byte is dropped without a look, so a subfolder has to start with a
  // backslash.
  if (!subfolder.empty()) completed.append(EndsWithBackslash(typed) ? subfolder.substr(1) : subfolder);
  if (!out.Assign(completed)) return FolderProblem::TooLong;
  return FolderProblem::None;
}

Path InstallMenuDialog::DefaultFolder() const {
  Path folder;
  // No separator is added, so WindowsDriveRoot has to be set already and end with a backslash.
  folder.Assign(std::string(app_.WindowsDriveRoot.view()) + "Program Files");
  return folder;
}

void InstallMenuDialog::OnInit(DialogView& view) {
  view.CenterOver(app_.WindowPos.x.load(), app_.WindowPos.y.load(),
                  app_.WindowRect.right - app_.WindowRect.left, app_.WindowRect.bottom - app_.WindowRect.top);
  settings::Profile profile(services_.files);
  const char* ini = app_.IniPath.c_str();
  app_.WindowsDriveRoot = DriveRoot(services_.files.WindowsFolder().view());
  app_.InstallSubfolder = profile.Get(settings::ini::INSTALL_PATH, ini);
  app_.InstallFolder = DefaultFolder();
  view.SetItemText(resources::kInstMenuFolder, app_.InstallFolder.c_str());
  app_.InstallMode = static_cast<InstallMode>(profile.Get(settings::ini::Install_Mode, ini));
  // A mode without a button of its own checks none of them.
  for (int id = resources::kInstMenuNormal; id <= resources::kInstMenuCustom; ++id) {
    // The button ids run in the order of the InstallMode values, so the distance from the first id
    // is the mode: the id two past it stands for value 2.
    view.SetCheck(id, id - resources::kInstMenuNormal == static_cast<int>(app_.InstallMode));
  }
  helpShown_.Clear();
  view.SetTimer(kHoverPeriodMs);
}

void InstallMenuDialog::OnTimer(DialogView& view) {
  std::string_view text;
  for (const HoverHelp& entry : kHoverHelp) {
    if (view.PointerOver(entry.controlId)) {
      text = entry.text;
      break;
    }
  }
  // The line is written when it changes, not at every look.
  const Text shown = text.empty() ? Text() : Msg(text);
  if (shown == helpShown_) return;
  helpShown_ = shown;
  view.SetItemText(resources::kInstMenuHelp, shown.c_str());
}

// Also ends the menu for cancel and for a confirmed install. It does not touch the install's
// phase, so those callers store theirs before calling it.
void InstallMenuDialog::OnClose(DialogView& view) {
  view.SetTimer(0);
  view.End(0);
}

void InstallMenuDialog::OnCommand(DialogView& view, int id) {
  switch (id) {
    case resources::kInstMenuNormal:
    case resources::kInstMenuFull:
    case resources::kInstMenuCustom:
      app_.InstallMode = static_cast<InstallMode>(id - resources::kInstMenuNormal);
      return;
    case resources::kInstMenuBrowse:
      // Install reads the edit box and not InstallFolder, so a picked folder has to be written
      // there to count.
      if (services_.ui.BrowseFolder(Msg("インストール先を選択して下さい。").c_str(), app_.InstallFolder)) {
        view.SetItemText(resources::kInstMenuFolder, app_.InstallFolder.c_str());
      }
      return;
    case resources::kDialogCancel:
      app_.Install.store(InstallPhase::Idle);
      OnClose(view);
      return;
    case resources::kDialogOk:
      Install(view);
      return;
    default:
      return;
  }
}

void InstallMenuDialog::Install(DialogView& view) {
  const Text typed = view.GetItemText(resources::kInstMenuFolder);
  Path completed;
  const FolderProblem problem =
      CompleteFolder(typed.view(), app_.InstallSubfolder.view(), services_.files, completed);
  if (app_.SourceFolder.empty() || problem != FolderProblem::None) {
    // A drive that is not there is said at once: measuring its room would
    // only lead to a summary and a message that there is no space.
    const bool noDrive = !app_.SourceFolder.empty() && problem == FolderProblem::UnknownDrive;
    boxes::ShowWarning(services_.ui, Msg(noDrive ? "インストール先のドライブが認識出来ませんでした。"
                                                 : "もう一度、入力を確認して下さい。")
                                         .c_str());
    app_.InstallFolder = typed;
    if (ResetsToDefault(problem)) {
      app_.InstallFolder = DefaultFolder();
      view.SetItemText(resources::kInstMenuFolder, app_.InstallFolder.c_str());
    }
    return;
  }
  // The edit box keeps what the user typed, so a second OK completes it
  // again from there rather than adding INSTALL_PATH twice.
  app_.InstallFolder = completed;
  // Measured before Confirmed, because the selection dialog shows this figure when it opens.
  app_.FreeUnits.store(QueryFreeUnits(services_.files, DriveRoot(completed.view()).c_str()));
  // Confirmed comes first, as it settles the needed total. When either says no, the menu stays up
  // for another try.
  if (!Confirmed() || !CheckRoom(app_, services_.ui)) return;
  app_.Install.store(InstallPhase::Confirmed);
  OnClose(view);
}

bool InstallMenuDialog::Confirmed() {
  app_.Progress.overallNeededUnits.store(0);
  std::uint32_t needed = 0;
  const auto titles = [&](auto fill) {
    for (int i = 0; i < app_.TitleCount; ++i) fill(app_.TitleTable[static_cast<std::size_t>(i)]);
  };
  switch (app_.InstallMode) {
    case InstallMode::Normal: {
      titles([&](GameEntry& t) {
        t.gameStatus = 1;
        t.voiceStatus = 0;
        t.bgmStatus = 0;
        needed += t.gameSize;
      });
      app_.Progress.overallNeededUnits.store(needed);
      SummaryDialog summary(app_);
      return services_.ui.RunDialog(resources::NormalSummaryTemplate(), summary) == 1;
    }
    case InstallMode::Full: {
      titles([&](GameEntry& t) {
        // Parts without data are not asked for: game, voice and music sizes of 300, 0 and 40 give
        // the status bytes 1, 0 and 1 and add 340 units.
        t.gameStatus = 1;
        t.voiceStatus = t.voiceSize != 0 ? 1 : 0;
        t.bgmStatus = t.bgmSize != 0 ? 1 : 0;
        needed += t.gameSize + t.voiceSize + t.bgmSize;
      });
      app_.Progress.overallNeededUnits.store(needed);
      SummaryDialog summary(app_);
      return services_.ui.RunDialog(resources::FullSummaryTemplate(), summary) == 1;
    }
    case InstallMode::Custom: {
      // Nothing is installed when this menu is up: a key store that is not
      // open makes every title read as not installed.
      settings::Profile profile(services_.files);
      settings::RegKey closed(services_.keys);
      RefreshTitleStatus(app_, profile, closed);
      ItemSelectionDialog selection(app_, profile, services_.ui);
      return services_.ui.RunDialog(resources::CustomSelectionTemplate(), selection) == 1;
    }
    default:
      // A mode that has no button ends here, so OK changes no title and the menu stays open.
      return false;
  }
}

}  // namespace ostrel::dialogs
