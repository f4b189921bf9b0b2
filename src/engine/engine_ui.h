// How the engine speaks to the user: message boxes captioned
// "Ostrel_Install", owned by the main window, which is restored first so
// that a minimised menu does not hide the question, with ModalBoxUp set
// while the box is up (boxes/message_box.h).
#pragma once

#include <string_view>

#include "boxes/message_box.h"
#include "core/app_state.h"
#include "core/cp932.h"
#include "platform/platform.h"

namespace ostrel::installer {

// One of our UTF-8 literals holding one "%s", with the CP932 argument in its
// place; cut to a Text where it would not fit.
Text MsgWith(std::string_view utf8Format, std::string_view cp932Argument);

// A box of ours (text in CP932): the window restored, ModalBoxUp set.
platform::BoxAnswer AskUser(AppState& app, platform::Services& services, const char* text,
                            platform::BoxIcon icon, platform::BoxButtons buttons, bool defaultNo = false,
                            const char* caption = kAppCaption);

inline bool AskYesNo(AppState& app, platform::Services& services, const char* text, bool defaultNo = false) {
  return AskUser(app, services, text, platform::BoxIcon::Information, platform::BoxButtons::YesNo,
                 defaultNo) == platform::BoxAnswer::Yes;
}
inline void Inform(AppState& app, platform::Services& services, const char* text) {
  AskUser(app, services, text, platform::BoxIcon::Information, platform::BoxButtons::Ok);
}
inline void Warn(AppState& app, platform::Services& services, const char* text) {
  AskUser(app, services, text, platform::BoxIcon::Warning, platform::BoxButtons::Ok);
}

// A line for the developers' log, when it is on.
void LogLine(platform::Services& services, const std::string& line);

}  // namespace ostrel::installer
