/*
 * Builds each warning as one BoxRequest through Warning; the ways to raise it differ only in how
 * they treat ModalBoxUp around the Ui call.
 */
#include "boxes/message_box.h"

namespace ostrel::boxes {
namespace {

platform::BoxRequest Warning(const char* text) {
  return {text, kAppCaption, platform::BoxIcon::Warning, platform::BoxButtons::Ok, false};
}

}  // namespace

platform::BoxAnswer Show(AppState& app, platform::Ui& ui, const platform::BoxRequest& request) {
  // Destroyed only after ShowMessageBox has returned its answer, so the flag holds until then.
  ModalScope modal(app);
  return ui.ShowMessageBox(request);
}

void ShowWarning(platform::Ui& ui, const char* text) { ui.ShowMessageBox(Warning(text)); }

void ShowWarning(AppState& app, platform::Ui& ui, const char* text) { Show(app, ui, Warning(text)); }

void ShowWarningThenClear(AppState& app, platform::Ui& ui, const char* text) {
  // Plain stores, since a ModalScope would put back an earlier 1, such as the flag's starting
  // value.
  app.ModalBoxUp.store(1);
  ui.ShowMessageBox(Warning(text));
  app.ModalBoxUp.store(0);
}

}  // namespace ostrel::boxes
