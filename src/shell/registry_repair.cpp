#include "shell/registry_repair.h"

#include <cstdint>

#include "engine/uninstall.h"
#include "settings/ini_keys.h"
#include "settings/reg_layout.h"

namespace ostrel::shell {

installer::RepairReport RepairInterruptedInstalls(platform::Files& files, settings::Profile& profile,
                                                  settings::RegKey& reg, const char* iniPath) {
  namespace ini = settings::ini;
  using Mark = settings::InstallMark;
  const Text company = settings::CompanyName(profile, iniPath);
  const Text menuKey = settings::MenuKey(profile, iniPath);
  reg.Open(platform::KeyStore::kCurrentUser, company.c_str());
  installer::RepairReport report = installer::RemoveInterruptedParts(files, profile, reg, iniPath);

  const std::int32_t count = profile.Get(ini::InstNo_COUNT, iniPath);
  for (std::int32_t j = 0; j < count; ++j) {
    const Text section = profile.Get(ini::InstNo.Named(settings::InstNoKeyName(j).c_str()), iniPath);
    const bool ownKey = !profile.Get(ini::GAME_FOLDER, section.c_str(), iniPath).empty();
    const std::int32_t gameNo = profile.Get(ini::GAME_NO, section.c_str(), iniPath);
    const Text titleKey = settings::TitleKey(profile, iniPath, section.c_str());
    const Text gameMark = settings::GameMarkValueName(gameNo);

    const Mark game = settings::GetMark(reg, menuKey.c_str(), gameMark.c_str());
    const Mark voice = settings::GetMark(reg, titleKey.c_str(), settings::kKoeMarkValue);
    const Mark music = settings::GetMark(reg, titleKey.c_str(), settings::kBgmMarkValue);
    if (game == Mark::Installing)
      settings::SetMark(reg, menuKey.c_str(), gameMark.c_str(), Mark::NotInstalled);
    if (voice == Mark::Installing)
      settings::SetMark(reg, titleKey.c_str(), settings::kKoeMarkValue, Mark::NotInstalled);
    if (music == Mark::Installing)
      settings::SetMark(reg, titleKey.c_str(), settings::kBgmMarkValue, Mark::NotInstalled);

    // A title without GAME_FOLDER shares ProductKey with the others: its
    // marks are reset above, but the key is theirs too and stays.
    if (ownKey && (game == Mark::NotInstalled || game == Mark::Installing)) {
      reg.DeleteKeys(platform::KeyStore::kCurrentUser, titleKey);
    }
  }
  reg.Close();
  return report;
}

}  // namespace ostrel::shell
