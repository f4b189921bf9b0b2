#include "engine/ini_paths.h"

#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_ui.h"
#include "engine/uninstall.h"
#include "settings/ini_keys.h"

namespace ostrel::installer {
namespace {

namespace ini = settings::ini;

// An empty value names the folder itself, which is inside too.
bool StaysInside(std::string_view value) { return value.empty() || IsEntryBelowFolder(value); }

class Checker {
 public:
  Checker(settings::Profile& profile, const char* iniPath) : profile_(profile), ini_(iniPath) {}

  // The folders the next values are joined to, when their paths are to be
  // checked for length too.
  void JoinedTo(std::vector<std::string> folders) { folders_ = std::move(folders); }

  // The value of key in section; a message when it leaves its folder, or
  // would make a path longer than a path buffer holds.
  bool Check(const settings::StringKey& key, const char* section, const char* name) {
    return Check(profile_.Get(key, section, ini_).view(), section, name);
  }
  bool Check(std::string_view value, const char* section, const char* name) {
    if (!problem_.empty()) return false;
    if (!StaysInside(value)) {
      problem_ = MsgWith("install.ini の [%s] の " + std::string(name) +
                             " が、ディスクかインストール先のフォルダの外を指しています。"
                             "絶対パス、ドライブ名、「..」は使えません。",
                         section);
      return false;
    }
    for (const std::string& folder : folders_) {
      if (value.empty() || folder.size() + 1 + value.size() < kTextSize) continue;
      problem_ = MsgWith("install.ini の [%s] の " + std::string(name) + " は、フォルダと合わせると " +
                             std::to_string(kTextSize - 1) + " バイトを超えるパスになります。",
                         section);
      return false;
    }
    return true;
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
  std::vector<std::string> folders_;
  Text problem_;
};

std::string Joined(std::string_view folder, std::string_view name) {
  if (name.empty()) return std::string(folder);
  return std::string(folder) + "\\" + std::string(name);
}

}  // namespace

Text IniPathsProblem(settings::Profile& profile, const char* iniPath, std::span<const GameEntry> titles,
                     PathsFor use, const PathFolders* folders) {
  Checker check(profile, iniPath);
  const char* main = ini::kMainSection;
  if (use == PathsFor::Install) {
    // INSTALL_PATH is appended to the chosen folder with its backslash.
    const Text installPath = profile.Get(ini::INSTALL_PATH, iniPath);
    std::string_view subfolder = installPath.view();
    if (!subfolder.empty() && subfolder.front() == '\\') subfolder.remove_prefix(1);
    check.Check(subfolder, main, ini::INSTALL_PATH.key);
    if (folders != nullptr) check.JoinedTo({std::string(folders->source)});
    check.Check(ini::DISK_MARK, main, ini::DISK_MARK.key);
  }
  for (const GameEntry& title : titles) {
    const bool game = Selected(title.gameStatus);
    const bool voice = Selected(title.voiceStatus);
    const bool music = Selected(title.bgmStatus);
    if (!game && !voice && !music) continue;
    const char* section = title.sectionName.c_str();
    if (folders != nullptr) check.JoinedTo({std::string(folders->source), std::string(folders->install)});
    check.Check(title.folder.view(), section, ini::GAME_FOLDER.key);
    if (folders != nullptr) {
      // The title's own paths, its log's among them.
      const std::string target = Joined(folders->install, title.folder.view());
      check.JoinedTo({Joined(folders->source, title.folder.view()), target});
      check.Check("install.log", section, ini::GAME_FOLDER.key);
    }
    check.Check(ini::SAV_FOLDER_NAME, main, ini::SAV_FOLDER_NAME.key);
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

}  // namespace ostrel::installer
