/*
 * Settles on one disc path, then writes it through a single current-user registry key, first for
 * the product and then for each title in the ini's numbered list that passes the folder and mark
 * checks.
 */
#include "script/disc_location.h"

#include <string_view>

#include "settings/ini_keys.h"
#include "settings/profile.h"
#include "settings/reg_key.h"
#include "settings/reg_layout.h"

namespace ostrel::script {

void RefreshDiscLocation(const AppState& app, platform::Services& services) {
  if (app.InstalledState.load() == 0) return;
  settings::Profile profile(services.files);
  const char* ini = app.IniPath.c_str();

  // The developer's CD_PATH, else the installer's drive letter and colon.
  Text disc = profile.Get(settings::ini::CD_PATH, app.DebugIniPath.c_str());
  // A ProgramFolder of D:\Setup gives D: here; an empty one gives an empty text, since substr from
  // 0 does not throw.
  if (disc.empty()) disc = Text::Cut(app.ProgramFolder.view().substr(0, 2));

  settings::RegKey reg(services.keys);
  reg.Open(platform::KeyStore::kCurrentUser, settings::CompanyName(profile, ini).c_str());
  const Text product = settings::ProductKey(profile, ini);
  reg.SetString(product.c_str(), settings::kCdPathValue, disc.c_str());

  const Text menu = settings::MenuKey(profile, ini);
  const std::int32_t count = profile.Get(settings::ini::InstNo_COUNT, ini);
  for (std::int32_t i = 0; i < count; ++i) {
    // Each numbered entry holds only a section name; the title's folder and number are read from
    // that section.
    const Text section = profile.Get(settings::ini::InstNo.Named(settings::InstNoKeyName(i).c_str()), ini);
    const Text folder = profile.Get(settings::ini::GAME_FOLDER, section.c_str(), ini);
    if (folder.empty()) continue;
    const std::int32_t gameNo = profile.Get(settings::ini::GAME_NO, section.c_str(), ini);
    // The default of 0 makes a title with no mark value skipped like one marked 0.
    if (reg.GetDword(menu.c_str(), settings::GameMarkValueName(gameNo).c_str(), 0) == 0) continue;
    reg.SetString(settings::TitleKey(profile, ini, section.c_str()).c_str(), settings::kCdPathValue,
                  disc.c_str());
  }
  reg.Close();
}

}  // namespace ostrel::script
