#include "engine/ini_paths.h"

#include <string>
#include <string_view>

#include "engine/engine_ui.h"
#include "engine/uninstall.h"
#include "settings/ini_keys.h"

namespace ostrel::engine {
namespace {

namespace ini = settings::ini;

bool Selected(std::uint8_t status) { return status == 1; }

// An empty value names the folder itself, which is inside too.
bool StaysInside(std::string_view value) { return value.empty() || IsEntryBelowFolder(value); }

class Checker {
 public:
  Checker(settings::Profile& profile, const char* iniPath) : profile_(profile), ini_(iniPath) {}

  // The value of key in section; a message when it leaves its folder.
  bool Check(const settings::StringKey& key, const char* section, const char* name) {
    return Check(profile_.Get(key, section, ini_).view(), section, name);
  }
  bool Check(std::string_view value, const char* section, const char* name) {
    if (!problem_.empty() || StaysInside(value)) return problem_.empty();
    problem_ = MsgWith("install.ini の [%s] の " + std::string(name) +
                           " が、ディスクかインストール先のフォルダの外を指しています。"
                           "絶対パス、ドライブ名、「..」は使えません。",
                       section);
    return false;
  }
  // Entries 0 .. count - 1 of a numbered key.
  void CheckList(const settings::ByteKey& count, const settings::StringKey& entry, Text (*name)(int),
                 const char* section) {
    const std::uint8_t n = profile_.Get(count, section, ini_);
    for (int i = 0; i < n && problem_.empty(); ++i) {
      const Text key = name(i);
      Check(entry.Named(key.c_str()), section, key.c_str());
    }
  }
  const Text& Problem() const { return problem_; }

 private:
  settings::Profile& profile_;
  const char* ini_;
  Text problem_;
};

}  // namespace

Text IniPathsProblem(settings::Profile& profile, const char* iniPath, std::span<const GameEntry> titles,
                     PathsFor use) {
  Checker check(profile, iniPath);
  const char* main = ini::kMainSection;
  if (use == PathsFor::Install) {
    // INSTALL_PATH is appended to the chosen folder with its backslash.
    const Text installPath = profile.Get(ini::INSTALL_PATH, iniPath);
    std::string_view subfolder = installPath.view();
    if (!subfolder.empty() && subfolder.front() == '\\') subfolder.remove_prefix(1);
    check.Check(subfolder, main, ini::INSTALL_PATH.key);
    check.Check(ini::DISK_MARK, main, ini::DISK_MARK.key);
  }
  check.Check(ini::SAV_FOLDER_NAME, main, ini::SAV_FOLDER_NAME.key);
  for (const GameEntry& title : titles) {
    const bool game = Selected(title.gameStatus);
    const bool voice = Selected(title.voiceStatus);
    const bool music = Selected(title.bgmStatus);
    if (!game && !voice && !music) continue;
    const char* section = title.sectionName.c_str();
    check.Check(title.folder.view(), section, ini::GAME_FOLDER.key);
    if (game) {
      if (use == PathsFor::Install) {
        check.CheckList(ini::FILE_NAME_COUNT, ini::FILE_NAME, settings::FileNameKeyName, section);
      }
      check.CheckList(ini::FOLDER_NAME_COUNT, ini::FOLDER_NAME, settings::FolderNameKeyName, section);
    }
    // A removal takes the voice and music folders with the game.
    const bool withGame = game && use == PathsFor::Removal;
    if (voice || withGame) check.Check(ini::KOE_FOLDER, section, ini::KOE_FOLDER.key);
    if (music || withGame) check.Check(ini::BGM_FOLDER, section, ini::BGM_FOLDER.key);
  }
  return check.Problem();
}

}  // namespace ostrel::engine
