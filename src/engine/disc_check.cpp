/*
 * Holds an operation back until the disc's mark file opens or the user leaves, and starts the
 * document's viewer or another program. EnsureDiscPresent looks again on each pass and returns
 * nothing, so a caller learns from QuitRequested which way it ended. OpenDocument falls back on
 * StartProgram, which gives its own message on failure.
 */
#include "engine/disc_check.h"

#include <string>

#include "engine/engine_ui.h"
#include "settings/ini_keys.h"
#include "settings/profile.h"

namespace ostrel::installer {

void EnsureDiscPresent(AppState& app, platform::Services& services) {
  settings::Profile profile(services.files);
  bool changed = false;
  while (app.QuitRequested.load() == 0) {
    const Text mark = profile.Get(settings::ini::DISK_MARK, app.IniPath.c_str());
    Path path;
    const bool joined = path.Join(app.SourceFolder.view(), mark.view());
    if (joined && services.files.Open(path.c_str(), platform::OpenMode::Read) != nullptr) return;
    // A disc changer gets one go before each question.
    if (joined && !changed && services.files.InsertDisc(path.c_str(), {})) {
      // Without this, an InsertDisc that succeeds but brings no readable mark would repeat for
      // ever and the user would never be asked.
      changed = true;
      continue;
    }
    changed = false;
    services.window.Restore();
    boxes::ModalScope modal(app);
    auto ask = [&](const char* text, bool defaultNo) {
      return services.ui.ShowMessageBox({text, kAppCaption, platform::BoxIcon::Information,
                                         platform::BoxButtons::YesNo, defaultNo}) == platform::BoxAnswer::Yes;
    };
    const Text question = profile.Get(settings::ini::CDChkMsg, app.IniPath.c_str());
    // Yes looks for the mark again; No leads to the second question, which defaults to No and, if
    // declined, also returns to the look.
    if (ask(question.c_str(), false)) continue;
    if (!ask(Msg("インストーラを終了しますか？").c_str(), true)) continue;
    // Only a Confirmed install is taken back to Idle; the exchange leaves any other phase as it
    // is.
    InstallPhase confirmed = InstallPhase::Confirmed;
    app.Install.compare_exchange_strong(confirmed, InstallPhase::Idle);
    // Set before the close is sent, so that its handling finds the flag already there; it also
    // ends this loop.
    app.QuitRequested.store(1);
    services.window.SendClose();
  }
}

void OpenDocument(AppState& app, platform::Services& services) {
  settings::Profile profile(services.files);
  const Text document = profile.Get(settings::ini::DOCUMENT, app.IniPath.c_str());
  Path path;
  const bool joined = path.Join(app.ResourceFolder.view(), document.view());
  const std::optional<platform::FileAttributes> found =
      joined ? services.files.Attributes(path.c_str()) : std::nullopt;
  if (!found || found->folder) {
    Warn(app, services,
         MsgWith("%s\nファイルが見つかりません。", joined ? path.view() : document.view()).c_str());
    return;
  }
  if (services.ui.ShowDocument(path.c_str())) return;
  // No viewer of our own on this platform: the system's text editor.
  const std::string commandLine = "NOTEPAD.EXE " + QuoteArgument(path.view());
  StartProgram(app, services, commandLine.c_str(), "NOTEPAD.EXE");
}

bool StartProgram(AppState& app, platform::Services& services, const char* commandLine, const char* program) {
  if (services.processes.Start(commandLine, "", nullptr)) return true;
  Warn(app, services, MsgWith("「%s」を起動できませんでした。", program).c_str());
  return false;
}

}  // namespace ostrel::installer
