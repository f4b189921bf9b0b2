// The item selection of a custom (C_MSG) and an additional (P_MSG) install.
//
// Title by title the user picks the game, voice and music data to install.
// The list starts from the status bytes RefreshTitleStatus left: a title
// not yet installed is preselected ("■", or "●" when it is required and
// cannot be deselected), an installed title shows "◇" and offers only its
// missing parts, and a required title that is not shown (INSTALL_ON 2) is
// always installed whole: its units are the ForcedUnits in every total.
// A click toggles a row: deselecting a title deselects its parts, selecting
// a part selects its title. OK writes the choices into the status bytes
// (1 install, 0 not, 2 installed or not offered, 5 an installed title some
// of whose parts are chosen) and leaves the total in Progress.overallNeededUnits;
// the caller then checks the room.
#pragma once

#include <array>

#include "core/app_state.h"
#include "dialogs/selection_list.h"
#include "resources/dialog_template.h"
#include "platform/platform.h"
#include "settings/profile.h"

namespace ostrel::dialogs {

class ItemSelectionDialog final : public platform::DialogHandler, private SelectionCore {
 public:
  ItemSelectionDialog(AppState& app, settings::Profile& profile, platform::Ui& ui)
      : SelectionCore(app, resources::kSelectionList), profile_(profile), ui_(ui) {}

  void OnInit(platform::DialogView& view) override;
  void OnCommand(platform::DialogView& view, int id) override;
  void OnListClick(platform::DialogView& view, int id, int row) override;
  void OnClose(platform::DialogView& view) override { view.End(0); }

  // For tests: the units of the hidden required titles.
  std::uint32_t ForcedUnits() const { return forcedUnits_; }

 private:
  void AddTitle(platform::DialogView& view, int index);
  void ToggleTitle(platform::DialogView& view, SelectionSlot& slot, int row);
  void ToggleVoice(platform::DialogView& view, SelectionSlot& slot, int row);
  void ToggleMusic(platform::DialogView& view, SelectionSlot& slot, int row);
  // Selects the title of a part that was just selected.
  void SelectTitleOf(platform::DialogView& view, SelectionSlot& slot);
  void Confirm(platform::DialogView& view);

  settings::Profile& profile_;
  platform::Ui& ui_;
};

}  // namespace ostrel::dialogs
