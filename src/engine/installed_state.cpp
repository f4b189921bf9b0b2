#include "engine/installed_state.h"

#include <algorithm>

#include "settings/reg_layout.h"

namespace ostrel::installer {
namespace {

using settings::ini::BGM_SIZE;
using settings::ini::GAME_NO;
using settings::ini::KOE_SIZE;

}  // namespace

void ScanInstalledState(AppState& app, settings::Profile& profile, settings::RegKey& reg) {
  const char* ini = app.IniPath.c_str();
  reg.Open(platform::KeyStore::kCurrentUser, settings::CompanyName(profile, ini).c_str());
  const Text productKey = settings::ProductKey(profile, ini);
  const Text menuKey = settings::MenuKey(profile, ini);

  const std::int32_t count = profile.Get(settings::ini::InstNo_COUNT, ini);
  if (count <= 0) {
    reg.Close();
    return;
  }

  bool any = false;
  bool incomplete = false;
  for (int i = 0; i < std::min(count, kMaxScannedTitles); ++i) {
    const Text key = settings::InstNoKeyName(i);
    const Text section = profile.Get(settings::ini::InstNo.Named(key.c_str()), ini);
    const char* s = section.c_str();
    const std::int32_t gameNo = profile.Get(GAME_NO, s, ini);
    const std::uint32_t game = reg.GetDword(menuKey.c_str(), settings::GameMarkValueName(gameNo).c_str(), 0);
    if (game == 0) {
      incomplete = true;
      continue;
    }
    any = true;
    // Voice and music marks only count for a title that has those parts.
    const Text titleKey = settings::TitleKey(profile, ini, s);
    if (profile.Get(KOE_SIZE, s, ini) != 0 &&
        reg.GetDword(titleKey.c_str(), settings::kKoeMarkValue, 0) == 0) {
      incomplete = true;
    }
    if (profile.Get(BGM_SIZE, s, ini) != 0 &&
        reg.GetDword(titleKey.c_str(), settings::kBgmMarkValue, 0) == 0) {
      incomplete = true;
    }
  }

  if (any) {
    app.InstalledState.store(incomplete ? 2 : 1);
  } else {
    app.InstalledState.store(0);
    // Reading the marks left empty keys behind; with nothing installed the
    // product's keys go, each only when nothing is left below it.
    reg.DeleteKeys(platform::KeyStore::kCurrentUser, menuKey);
    reg.DeleteKeys(platform::KeyStore::kCurrentUser, productKey);
  }
  reg.Close();
}

}  // namespace ostrel::installer
