#include "engine/disc_check.h"

#include "core/cp932.h"
#include "settings/profile.h"

namespace ostrel::engine {
namespace {

bool Ask(platform::Ui& ui, const char* text, bool defaultNo) {
  const platform::BoxRequest request{text, kAppCaption, platform::BoxIcon::Information, platform::BoxButtons::YesNo,
                                     defaultNo};
  return ui.ShowMessageBox(request) == platform::BoxAnswer::Yes;
}

}  // namespace

void EnsureDiscPresent(AppState& app, platform::Services& services) {
  settings::Profile profile(services.files);
  while (app.QuitRequested.load() == 0) {
    const Text mark = profile.Get(settings::ini::DISK_MARK, app.IniPath.c_str());
    Path path;
    // A path too long for the buffer names no file that could open.
    if (path.Join(app.SourceFolder.view(), mark.view()) &&
        services.files.Open(path.c_str(), platform::OpenMode::Read) != nullptr) {
      return;
    }
    services.window.Restore();
    app.ModalBoxUp.store(1);
    const Text question = profile.Get(settings::ini::CDChkMsg, app.IniPath.c_str());
    if (!Ask(services.ui, question.c_str(), false) &&
        Ask(services.ui, Msg("インストーラを終了しますか？").c_str(), true)) {
      std::uint8_t confirmed = 2;
      app.InstallBusy.compare_exchange_strong(confirmed, 0);
      app.QuitRequested.store(1);
      services.window.SendClose();
    }
    app.ModalBoxUp.store(0);
  }
}

}  // namespace ostrel::engine
