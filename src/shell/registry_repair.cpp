#include "shell/registry_repair.h"

#include <cstdint>

#include "engine/uninstall.h"
#include "settings/ini_keys.h"
#include "settings/reg_layout.h"

namespace ostrel::shell {

namespace {
constexpr std::uint32_t kInstalling = static_cast<std::uint32_t>(settings::InstallMark::Installing);
constexpr std::uint32_t kNotInstalled = static_cast<std::uint32_t>(settings::InstallMark::NotInstalled);
}  // namespace

void RepairInterruptedInstalls(platform::Files& files, settings::Profile& profile, settings::RegKey& reg,
                               const char* iniPath) {
  namespace ini = settings::ini;
  const Text company = settings::CompanyName(profile, iniPath);
  const Text menuKey = settings::MenuKey(profile, iniPath);
  reg.Open(platform::KeyStore::kCurrentUser, company.c_str());
  installer::RemoveInterruptedParts(files, profile, reg, iniPath);

  const std::int32_t count = profile.Get(ini::InstNo_COUNT, iniPath);
  for (std::int32_t j = 0; j < count; ++j) {
    const Text section = profile.Get(ini::InstNo.Named(settings::InstNoKeyName(j).c_str()), iniPath);
    const bool ownKey = !profile.Get(ini::GAME_FOLDER, section.c_str(), iniPath).empty();
    const std::int32_t gameNo = profile.Get(ini::GAME_NO, section.c_str(), iniPath);
    const Text titleKey = settings::TitleKey(profile, iniPath, section.c_str());
    const Text gameMark = settings::GameMarkValueName(gameNo);

    const std::uint32_t game = reg.GetDword(menuKey.c_str(), gameMark.c_str(), kNotInstalled);
    const std::uint32_t voice = reg.GetDword(titleKey.c_str(), settings::kKoeMarkValue, kNotInstalled);
    const std::uint32_t music = reg.GetDword(titleKey.c_str(), settings::kBgmMarkValue, kNotInstalled);
    if (game == kInstalling) reg.SetDword(menuKey.c_str(), gameMark.c_str(), kNotInstalled);
    if (voice == kInstalling) reg.SetDword(titleKey.c_str(), settings::kKoeMarkValue, kNotInstalled);
    if (music == kInstalling) reg.SetDword(titleKey.c_str(), settings::kBgmMarkValue, kNotInstalled);

    // A title without GAME_FOLDER shares ProductKey with the others: its
    // marks are reset above, but the key is theirs too and stays.
    if (ownKey && (game == kNotInstalled || game == kInstalling)) {
      reg.DeleteKeys(platform::KeyStore::kCurrentUser, titleKey);
    }
  }
  reg.Close();
}

}  // namespace ostrel::shell
