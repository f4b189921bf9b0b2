/*
 * Builds the engine's messages from UTF-8 literals and CP932 arguments, shows its boxes over the
 * restored main window, and passes lines to the developers' log.
 */
#include "engine/engine_ui.h"

#include <string>

namespace ostrel::installer {

Text MsgWith(std::string_view utf8Format, std::string_view cp932Argument) {
  const std::size_t at = utf8Format.find("%s");
  if (at == std::string_view::npos) return Msg(utf8Format);
  // Only the literal's two halves go through Msg; the argument is already CP932 and is appended as
  // it stands.
  std::string text(Msg(utf8Format.substr(0, at)).view());
  text.append(cp932Argument);
  text.append(Msg(utf8Format.substr(at + 2)).view());
  return Text::Cut(text);
}

platform::BoxAnswer AskUser(AppState& app, platform::Services& services, const char* text,
                            platform::BoxIcon icon, platform::BoxButtons buttons, bool defaultNo,
                            const char* caption) {
  services.window.Restore();
  return boxes::Show(app, services.ui, {text, caption, icon, buttons, defaultNo});
}

void LogLine(platform::Services& services, const std::string& line) {
  if (services.log.Enabled()) services.log.Write(line.c_str());
}

}  // namespace ostrel::installer
