/*
 * Takes an install from the user's choice to the Ready phase, with app.Install carrying the
 * outcome from step to step. PrepareInstall loads the titles, runs one of two dialogs, and goes on
 * only if the phase is then Confirmed; after that come the disc, a look at whether the user has
 * quit, and the destination drive. Quitting or a refused drive puts the phase back to Idle.
 */
#include "dialogs/prepare_install.h"

#include "boxes/message_box.h"
#include "core/cp932.h"
#include "dialogs/install_menu.h"
#include "dialogs/item_selection.h"
#include "dialogs/title_table.h"
#include "engine/disc_check.h"
#include "resources/dialog_template.h"
#include "settings/reg_key.h"
#include "settings/reg_layout.h"

namespace ostrel::dialogs {
namespace {

// The additional install: what is not installed yet, into the folder of
// the earlier install. Leaves the install Confirmed when confirmed with room.
void AdditionalInstall(AppState& app, platform::Services& services, settings::Profile& profile) {
  const char* ini = app.IniPath.c_str();
  settings::RegKey reg(services.keys);
  reg.Open(platform::KeyStore::kCurrentUser, settings::CompanyName(profile, ini).c_str());
  const Text productKey = settings::ProductKey(profile, ini);
  app.InstallFolder = reg.GetText(productKey.c_str(), settings::kPathValue, "");
  // InstallFolder has to be filled first, as the free space is that of its drive.
  app.FreeUnits.store(QueryFreeUnits(services.files, DriveRoot(app.InstallFolder.view()).c_str()));
  // Run before the dialog, which builds its rows from these status bytes.
  RefreshTitleStatus(app, profile, reg);
  ItemSelectionDialog selection(app, profile, services.ui);
  // The room is checked only after an OK; without both, the phase stays as it was.
  if (services.ui.RunDialog(resources::AddSelectionTemplate(), selection) == 1 &&
      CheckRoom(app, services.ui)) {
    app.Install.store(InstallPhase::Confirmed);
  }
  reg.Close();
}

}  // namespace

bool OffersCustomInstall(const AppState& app, settings::Profile& profile) {
  if (app.TitleCount == 1) {
    const GameEntry& only = app.TitleTable[0];
    // A lone title that lacks voice or music data is turned down here, whether it is hidden or
    // not.
    if (only.voiceSize == 0 || only.bgmSize == 0) return false;
  }
  for (int i = 0; i < app.TitleCount; ++i) {
    if (InstallOn(app, profile, app.TitleTable[static_cast<std::size_t>(i)]) != 2) return true;
  }
  return false;
}

bool CheckDestinationDrive(AppState& app, platform::Services& services) {
  using platform::DriveType;
  switch (services.files.DriveTypeOf(DriveRoot(app.InstallFolder.view()).c_str())) {
    case DriveType::Fixed:
      return true;
    case DriveType::Remote:
      boxes::ShowWarning(app, services.ui, Msg("インストール先がネットワークドライブです。").c_str());
      return true;
    case DriveType::NoRootDir:
      boxes::ShowWarning(app, services.ui, Msg("インストール先のドライブが認識出来ませんでした。").c_str());
      break;
    case DriveType::Unknown:
    case DriveType::Removable:
    case DriveType::CdRom:
    case DriveType::RamDisk:
      boxes::ShowWarning(app, services.ui, Msg("インストール先がハードディスクではありません。").c_str());
      break;
  }
  // The refusing cases break to here, while the accepted ones returned above and left the phase
  // alone.
  app.Install.store(InstallPhase::Idle);
  return false;
}

bool PrepareInstall(AppState& app, platform::Services& services) {
  if (InstallUnderWay(app.Install.load())) return false;
  settings::Profile profile(services.files);
  if (!LoadTitleTable(app, profile)) {
    boxes::ShowWarning(app, services.ui, Msg(kTooManyTitlesMessage).c_str());
    return false;
  }
  const bool custom = OffersCustomInstall(app, profile);

  app.ModalBoxUp.store(1);
  if (app.InstalledState.load() == 0) {
    InstallMenuDialog menu(app, services);
    services.ui.RunDialog(custom ? resources::InstMenuTemplate() : resources::InstMenu1Template(), menu);
  } else {
    AdditionalInstall(app, services, profile);
  }
  app.ModalBoxUp.store(0);

  // The phase is tested and not a dialog's result, since both kinds of install report through it.
  if (app.Install.load() != InstallPhase::Confirmed) return false;
  // The disc is asked for while the choice is still only confirmed:
  // a user who leaves the installer here drops it, and the closing main
  // window finds no install to stop.
  installer::EnsureDiscPresent(app, services);
  if (app.QuitRequested.load() != 0) {
    app.Install.store(InstallPhase::Idle);
    return false;
  }
  app.Install.store(InstallPhase::CheckingDrive);
  if (!CheckDestinationDrive(app, services)) return false;

  // The counters are cleared before Ready is stored, so whoever sees Ready finds none of an
  // earlier install's figures. overallNeededUnits is left out because it holds the total just
  // chosen.
  app.Progress.titleDoneUnits.store(0);
  app.Progress.fileDoneBytes.store(0);
  app.Progress.currentFile.Set("");
  app.Progress.overallDoneUnits.store(0);
  app.Progress.secondsLeft.store(0);
  app.Progress.elapsedSeconds.store(0);
  app.Install.store(InstallPhase::Ready);
  return true;
}

}  // namespace ostrel::dialogs
