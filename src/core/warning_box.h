// How the program reports a failure to the user: a message box captioned
// "Ostrel_Install" with the warning icon and an OK button, owned by the main
// window.
#pragma once

#include "core/app_state.h"
#include "platform/platform.h"

namespace ostrel {

// text is CP932 (one of our literals through Msg, or text built from one).
inline void ShowWarning(platform::Ui& ui, const char* text) {
  ui.ShowMessageBox({text, kAppCaption, platform::BoxIcon::Warning, platform::BoxButtons::Ok, false});
}

}  // namespace ostrel
