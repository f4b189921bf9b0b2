// How the program raises a message box of its own: captioned
// "Ostrel_Install", owned by the main window, its text CP932 (one of our
// literals through Msg, or text built from one).
//
// ModalBoxUp says that a box or dialog of ours is up (the renderer slows down
// meanwhile). A box raised with the AppState sets it for as long as it is up
// and gives it its earlier value back afterwards, so a box asked inside a
// dialog leaves the dialog's 1 alone; one raised with the Ui alone leaves it
// as it is.
#pragma once

#include <cstdint>

#include "core/app_state.h"
#include "platform/platform.h"

namespace ostrel::boxes {

// ModalBoxUp is 1 for the life of a scope and gets its earlier value back
// afterwards.
class ModalScope {
 public:
  explicit ModalScope(AppState& app) : app_(app), was_(app.ModalBoxUp.exchange(1)) {}
  ~ModalScope() { app_.ModalBoxUp.store(was_); }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  AppState& app_;
  const std::uint8_t was_;
};

// The box with ModalBoxUp 1 while it is up.
platform::BoxAnswer Show(AppState& app, platform::Ui& ui, const platform::BoxRequest& request);

// A warning with an OK button.
void ShowWarning(platform::Ui& ui, const char* text);
void ShowWarning(AppState& app, platform::Ui& ui, const char* text);
// The same, but ModalBoxUp is 0 afterwards whatever it was: the script's
// own boxes (a script that cannot be read, a thread that cannot start),
// after which no box of ours is up.
void ShowWarningThenClear(AppState& app, platform::Ui& ui, const char* text);

}  // namespace ostrel::boxes
