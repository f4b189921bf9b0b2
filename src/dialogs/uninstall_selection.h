// The uninstall selection (U_INS) and the flow the menu script's uninstall
// operation runs.
//
// PrepareUninstall loads the titles, finds the earlier install's folder,
// and lets the user choose what to remove: in U_INS when there is a choice
// to make (a required title, or more than one title that is not hidden),
// else everything, with at most a question about the save files. The
// choices are left in the status bytes (1 remove, 0 keep, 2 not installed)
// and SaveFileKeep, and the job is marked for RunUninstall.
//
// The list starts with everything installed selected for removal. A title
// cannot lose its game and keep its voice or music: deselecting a part
// keeps the title. The required titles ("●", INSTALL_ON 1) go and stay
// together, and may only go when no optional title ("■") is kept; hidden
// titles (INSTALL_ON 2) go exactly when no optional title is kept.
#pragma once

#include <array>
#include <cstdint>

#include "core/app_state.h"
#include "core/install_job.h"
#include "dialogs/selection_list.h"
#include "platform/platform.h"
#include "resources/dialog_template.h"
#include "settings/profile.h"
#include "settings/reg_key.h"

namespace ostrel::dialogs {

// 1 when an uninstall is prepared for RunUninstall, 0 when the user
// cancelled.
int PrepareUninstall(AppState& app, InstallJob& job, platform::Services& services);

class UninstallDialog final : public platform::DialogHandler, private SelectionCore {
 public:
  UninstallDialog(AppState& app, platform::Services& services, settings::Profile& profile)
      : SelectionCore(app, resources::kUninstallList), services_(services), profile_(profile) {}

  void OnInit(platform::DialogView& view) override;
  void OnCommand(platform::DialogView& view, int id) override;
  void OnListClick(platform::DialogView& view, int id, int row) override;
  void OnClose(platform::DialogView& view) override { view.End(0); }

 private:
  // What the required titles are: none installed, selected for removal, kept.
  enum class Required { NoneInstalled, Removed, Kept };

  void AddTitle(platform::DialogView& view, settings::RegKey& reg, int index);
  void KeepRequired(platform::DialogView& view);
  void RemoveRequired(platform::DialogView& view);
  // Selects a title and every part of it that is installed.
  void Remove(platform::DialogView& view, SelectionSlot& slot, bool required);
  // Deselects a title, or for a required one all of them.
  void Keep(platform::DialogView& view, SelectionSlot& slot);
  void ShowTotals(platform::DialogView& view);
  void Confirm(platform::DialogView& view);

  platform::Services& services_;
  settings::Profile& profile_;
  std::uint8_t keptCount_ = 0;  // optional titles the user keeps
  Required required_ = Required::NoneInstalled;
  bool removableFound_ = false;  // an installed title that is not hidden
};

}  // namespace ostrel::dialogs
