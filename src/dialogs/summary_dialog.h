// The summaries of a normal (N_MSG) and a full (F_MSG) install.
//
// Before the room is checked, the install menu shows what it computed: the
// destination folder, the space the install needs and the free space of
// the destination's drive. OK ends the dialog with 1, cancel and the close
// box with 0; it changes nothing.
#pragma once

#include "core/app_state.h"
#include "platform/platform.h"

namespace ostrel::dialogs {

class SummaryDialog final : public platform::DialogHandler {
 public:
  explicit SummaryDialog(const AppState& app) : app_(app) {}

  void OnInit(platform::DialogView& view) override;
  void OnCommand(platform::DialogView& view, int id) override;
  void OnListClick(platform::DialogView&, int, int) override {}
  void OnClose(platform::DialogView& view) override { view.End(0); }

 private:
  const AppState& app_;
};

}  // namespace ostrel::dialogs
