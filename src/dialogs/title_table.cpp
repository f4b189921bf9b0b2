#include "dialogs/title_table.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "boxes/message_box.h"
#include "core/cp932.h"
#include "settings/reg_layout.h"

namespace ostrel::dialogs {
namespace {

using settings::ini::BGM_SIZE;
using settings::ini::GAME_FOLDER;
using settings::ini::GAME_NO;
using settings::ini::GAME_SIZE;
using settings::ini::GAME_TITLE;
using settings::ini::INSTALL_ON;
using settings::ini::KOE_SIZE;

// "ＭＢ" and "ＧＢ" in CP932.
constexpr const char* kWideMb = "\x82\x6c\x82\x61";
constexpr const char* kWideGb = "\x82\x66\x82\x61";

constexpr std::uint32_t kUnitsPerMb = 1000;
constexpr std::uint32_t kUnitsPerGb = 1000000;

// The two decimals of a gigabyte figure: 1,885,768 units leave 885,768, which gives 88 and so the
// text 1.88.
std::uint32_t Hundredths(std::uint32_t units) { return (units % kUnitsPerGb) / 10000; }

}  // namespace

bool LoadTitleTable(AppState& app, settings::Profile& profile) {
  const char* ini = app.IniPath.c_str();
  const std::int32_t count = profile.Get(settings::ini::InstNo_COUNT, ini);
  if (count > static_cast<std::int32_t>(kMaxTitles)) {
    app.TitleCount = 0;
    return false;
  }
  app.TitleCount = std::max(count, 0);
  for (int i = 0; i < app.TitleCount; ++i) {
    GameEntry& title = app.TitleTable[static_cast<std::size_t>(i)];
    const Text key = settings::InstNoKeyName(i);
    title.sectionName = profile.Get(settings::ini::InstNo.Named(key.c_str()), ini);
    const char* section = title.sectionName.c_str();
    title.title = profile.Get(GAME_TITLE, section, ini);
    title.folder = profile.Get(GAME_FOLDER, section, ini);
    title.gameNo = profile.Get(GAME_NO, section, ini);
    // The profile functions give an unsigned number; a negative size wraps
    // as it does there.
    title.gameSize = static_cast<std::uint32_t>(profile.Get(GAME_SIZE, section, ini));
    title.voiceSize = static_cast<std::uint32_t>(profile.Get(KOE_SIZE, section, ini));
    title.bgmSize = static_cast<std::uint32_t>(profile.Get(BGM_SIZE, section, ini));
  }
  return true;
}

std::int32_t InstallOn(const AppState& app, settings::Profile& profile, const GameEntry& title) {
  return profile.Get(INSTALL_ON, title.sectionName.c_str(), app.IniPath.c_str());
}

Text SizeText(std::uint32_t units, SizeForm form) {
  const bool wide = form == SizeForm::Wide;
  char buf[64];
  // 999,999 units still show as 999 MB; 1,000,000 is the first value shown as 1.00 GB.
  if (units < kUnitsPerGb) {
    std::snprintf(buf, sizeof buf, "%6u %s", units / kUnitsPerMb, wide ? kWideMb : "MB");
  } else {
    std::snprintf(buf, sizeof buf, "%3u.%02u %s", units / kUnitsPerGb, Hundredths(units),
                  wide ? kWideGb : "GB");
  }
  return Text::Cut(buf);
}

// Counts bytes; a shorter path comes back whole and an empty one stays empty.
Text DriveRoot(std::string_view path) { return Text::Cut(path.substr(0, 3)); }

std::uint32_t QueryFreeUnits(platform::Files& files, const char* root) {
  const std::optional<std::uint64_t> bytes = files.FreeBytes(root);
  if (!bytes) return 0;
  const std::uint64_t units = *bytes / 1000;
  // The cap keeps a volume with more than about 4.29 TB free from wrapping around to a small
  // figure.
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(units, std::numeric_limits<std::uint32_t>::max()));
}

bool CheckRoom(AppState& app, platform::Ui& ui) {
  const std::uint32_t needed = app.Progress.overallNeededUnits.load();
  if (app.FreeUnits.load() >= needed) return true;
  std::string text = "インストール先の空きディスク領域が足りません、";
  if (needed < kUnitsPerGb) {
    text += std::to_string(needed / kUnitsPerMb) + "Ｍバイト";
  } else {
    char number[32];
    std::snprintf(number, sizeof number, "%u.%02u", needed / kUnitsPerGb, Hundredths(needed));
    text += std::string(number) + "Ｇバイト";
  }
  text += "以上の空き領域が必要です。";
  boxes::ShowWarning(ui, Msg(text).c_str());
  return false;
}

void RefreshTitleStatus(AppState& app, settings::Profile& profile, settings::RegKey& reg) {
  const char* ini = app.IniPath.c_str();
  const Text menuKey = settings::MenuKey(profile, ini);
  for (int i = 0; i < app.TitleCount; ++i) {
    GameEntry& title = app.TitleTable[static_cast<std::size_t>(i)];
    const std::uint32_t mark =
        reg.GetDword(menuKey.c_str(), settings::GameMarkValueName(title.gameNo).c_str(), 0);
    if (mark == 0) {
      title.gameStatus = kStatusNotInstalled;
      title.voiceStatus = kStatusNotInstalled;
      title.bgmStatus = kStatusNotInstalled;
    } else {
      const Text titleKey = settings::TitleKey(profile, ini, title.sectionName.c_str());
      title.gameStatus = kStatusInstalled;
      // The mark plus one, kept in 8 bits: 1 not installed, 2 installed, 3 interrupted.
      title.voiceStatus =
          static_cast<std::uint8_t>(reg.GetDword(titleKey.c_str(), settings::kKoeMarkValue, 0) + 1);
      title.bgmStatus =
          static_cast<std::uint8_t>(reg.GetDword(titleKey.c_str(), settings::kBgmMarkValue, 0) + 1);
    }
    if (title.gameStatus == kStatusNotInstalled) {
      const std::int32_t installOn = InstallOn(app, profile, title);
      if (installOn == 1) title.gameStatus = kStatusRequired;
      if (installOn == 2) title.gameStatus = kStatusRequiredHidden;
    }
  }
}

}  // namespace ostrel::dialogs
