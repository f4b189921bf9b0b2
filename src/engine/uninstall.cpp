#include "engine/uninstall.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/disc_check.h"
#include "engine/engine_ui.h"
#include "engine/ini_paths.h"
#include "engine/install_log.h"
#include "engine/installed_state.h"
#include "settings/reg_layout.h"

namespace ostrel::installer {
namespace {

namespace ini = settings::ini;
using platform::KeyStore;
using Mark = settings::InstallMark;
using settings::GetMark;
using settings::SetMark;

constexpr std::uint32_t kSettleMs = 500;
constexpr std::uint32_t kFolderPauseMs = 100;
// The number of characters that make a save file's ending.
constexpr std::size_t kEndingLength = 3;

bool AnySelected(const GameEntry& t) { return t.gameStatus != 0 || t.voiceStatus != 0 || t.bgmStatus != 0; }
// A part of the title goes: its log's entries are all gone through.
bool SomePartRemoved(const GameEntry& t) {
  return Selected(t.gameStatus) || Selected(t.voiceStatus) || Selected(t.bgmStatus);
}

// The last three characters lowercased; empty for a name of three or fewer.
std::string Ending(std::string_view name) {
  if (name.size() <= kEndingLength) return {};
  std::string ending(name.substr(name.size() - kEndingLength));
  for (char& c : ending) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ending;
}

// What removes one title's parts: the uninstall's step for each title,
// shared by the uninstall, the rollback and the start-up repair. reg is
// open on the company key while it works.
class TitleRemover {
 public:
  TitleRemover(platform::Files& files, settings::Profile& profile, settings::RegKey& reg, const char* iniPath,
               std::string_view installFolder, UninstallMode mode)
      : files_(files),
        profile_(profile),
        reg_(reg),
        ini_(iniPath),
        installFolder_(Text::Cut(installFolder)),
        mode_(mode),
        menuKey_(settings::MenuKey(profile, iniPath)) {}

  // Called after each log entry is taken (the uninstall's progress), after
  // each deletion (a yield), and when the normal mode's message about a
  // missing log is due.
  std::function<void()> onEntry = [] {};
  std::function<void()> onDeleted = [] {};
  std::function<void()> onLogMissing = [] {};
  Text saveKeep;
  std::uint32_t skipped = 0;  // entries outside the title's folder
  // The files of log entries that went, and those that stay ("PATH: WHY").
  std::uint32_t removedFiles = 0;
  Path firstRemoved;
  std::vector<std::string> left;

  Path FolderOf(const GameEntry& title) const {
    return title.folder.empty() ? installFolder_ : JoinOrEmpty(installFolder_.view(), title.folder.view());
  }
  Path LogOf(const GameEntry& title) const { return JoinOrEmpty(FolderOf(title).view(), kInstallLogName); }

  void Remove(const GameEntry& title) {
    if (Selected(title.gameStatus)) {
      RemoveGame(title);
    } else if (Selected(title.voiceStatus) || Selected(title.bgmStatus)) {
      RemoveVoiceOrMusic(title);
    }
  }

 private:
  Text TitleKey(const GameEntry& title) const {
    return settings::TitleKey(profile_, ini_, title.sectionName.c_str());
  }
  Text Setting(const settings::StringKey& key, const GameEntry& title) const {
    return profile_.Get(key, title.sectionName.c_str(), ini_);
  }

  // What became of a log entry's file.
  enum class Deletion { Gone, Skipped, Stays };

  // Whether a path is still there after a removal failed (a file of an
  // entry may be gone already, which is no failure).
  bool StillThere(const char* path) { return files_.Attributes(path).has_value(); }

  Deletion DeleteEntry(const Path& dir, const std::string& entry) {
    Path path;
    if (!IsEntryBelowFolder(entry) || !path.Join(dir.view(), entry)) {
      ++skipped;
      return Deletion::Skipped;
    }
    if (files_.RemoveFile(path.c_str())) {
      onDeleted();
      if (removedFiles++ == 0) firstRemoved = path;
      return Deletion::Gone;
    }
    const std::string why = files_.LastFailure();
    onDeleted();
    if (!StillThere(path.c_str())) return Deletion::Gone;
    left.push_back(std::string(path.view()) + (why.empty() ? "" : ": " + why));
    return Deletion::Stays;
  }

  // False when the folder stays although nothing is in it; a folder that
  // still holds files (saves kept, files of the user's) stays by right.
  bool RemoveEmptyFolder(const char* path) {
    if (files_.RemoveFolder(path) || !StillThere(path)) return true;
    std::vector<platform::FolderEntry> names;
    return !files_.List(path, names) || !names.empty();
  }

  bool RemoveFolderBelow(const Path& dir, std::string_view name) {
    if (name.empty()) return true;
    const Path path = JoinOrEmpty(dir.view(), name);
    return path.empty() || RemoveEmptyFolder(path.c_str());
  }

  // The log's entries; false when it is there but cannot be read, so that
  // nothing of the title can be known (a log that is not there reads as no
  // entries, with `found` false).
  bool ReadLog(const Path& log, std::vector<std::string>& entries, bool& found) {
    found = !log.empty() && ReadLogEntries(files_, log.c_str(), entries);
    return found || log.empty() || !StillThere(log.c_str());
  }

  // A removal that could not take everything leaves the part's marks as they
  // are and its log listing what is left, so that the next uninstall (or,
  // for a mark of 2, the next start) goes on from there: what the registry
  // and the log record always covers what is on the disk.
  void RemoveGame(const GameEntry& title) {
    const Path dir = FolderOf(title);
    const Path log = LogOf(title);
    std::vector<std::string> entries;
    bool found = false;
    if (!ReadLog(log, entries, found)) {
      if (mode_ == UninstallMode::Normal) onLogMissing();
      return;
    }
    std::vector<std::string> kept;
    if (found) {
      for (const std::string& entry : entries) {
        onEntry();
        if (DeleteEntry(dir, entry) == Deletion::Stays) kept.push_back(entry);
      }
    } else if (mode_ == UninstallMode::Normal &&
               reg_.GetDword(menuKey_.c_str(), settings::GameMarkValueName(title.gameNo).c_str(), 0) != 0) {
      onLogMissing();
    }

    bool complete = kept.empty();
    const Text save = profile_.Get(ini::SAV_FOLDER_NAME, ini_);
    if (!save.empty()) {
      const Path saveDir = JoinOrEmpty(dir.view(), save.view());
      // A rollback never takes save files with it: they may be an earlier
      // install's. The folder goes only when it is empty.
      if (!saveDir.empty() && mode_ == UninstallMode::Normal) complete = RemoveSaveFiles(saveDir) && complete;
      if (!saveDir.empty()) complete = RemoveEmptyFolder(saveDir.c_str()) && complete;
    }

    const std::uint8_t folders = profile_.Get(ini::FOLDER_NAME_COUNT, title.sectionName.c_str(), ini_);
    for (int i = 0; i < folders; ++i) {
      const Text key = settings::FolderNameKeyName(i);
      complete =
          RemoveFolderBelow(dir, Setting(ini::FOLDER_NAME.Named(key.c_str()), title).view()) && complete;
    }
    complete = RemoveFolderBelow(dir, Setting(ini::KOE_FOLDER, title).view()) && complete;
    complete = RemoveFolderBelow(dir, Setting(ini::BGM_FOLDER, title).view()) && complete;
    if (found) {
      if (complete) {
        complete = files_.RemoveFile(log.c_str()) || !StillThere(log.c_str());
      } else {
        RewriteLog(files_, log.c_str(), kept);
      }
    }
    if (!complete) return;
    if (!title.folder.empty() && !dir.empty() && !RemoveEmptyFolder(dir.c_str())) return;

    SetMark(reg_, menuKey_.c_str(), settings::GameMarkValueName(title.gameNo).c_str(), Mark::NotInstalled);
    if (!title.folder.empty()) reg_.DeleteKeys(KeyStore::kCurrentUser, TitleKey(title));
  }

  // False when a file that was to go stays, or the folder cannot be listed.
  bool RemoveSaveFiles(const Path& saveDir) {
    std::vector<platform::FolderEntry> names;
    if (!files_.List(saveDir.c_str(), names)) return !StillThere(saveDir.c_str());
    bool all = true;
    for (const platform::FolderEntry& name : names) {
      if (name.folder) continue;
      if (!saveKeep.empty() && saveKeep.view() == Ending(name.name.view())) continue;
      const Path path = JoinOrEmpty(saveDir.view(), name.name.view());
      if (!path.empty() && !files_.RemoveFile(path.c_str()) && StillThere(path.c_str())) all = false;
    }
    return all;
  }

  void RemoveVoiceOrMusic(const GameEntry& title) {
    const Path dir = FolderOf(title);
    const Path log = LogOf(title);
    const bool voice = Selected(title.voiceStatus);
    const bool music = Selected(title.bgmStatus);
    const Text voiceFolder = voice ? Setting(ini::KOE_FOLDER, title) : Text();
    const Text musicFolder = music ? Setting(ini::BGM_FOLDER, title) : Text();
    // An entry belongs to a removed folder when it begins with the folder's
    // name and a backslash: "voice" must not take "voice2\..." or
    // "voiceover.txt" with it.
    auto inFolder = [](const std::string& entry, const Text& folder) {
      if (folder.empty()) return false;
      const std::string prefix = std::string(folder.view()) + "\\";
      return entry.compare(0, prefix.size(), prefix) == 0;
    };

    std::vector<std::string> entries;
    bool found = false;
    if (!ReadLog(log, entries, found)) {
      if (mode_ == UninstallMode::Normal) onLogMissing();
      return;
    }
    bool complete = true;
    if (found) {
      std::vector<std::string> kept;
      for (const std::string& entry : entries) {
        onEntry();
        const bool removed = inFolder(entry, voiceFolder) || inFolder(entry, musicFolder);
        if (!removed || DeleteEntry(dir, entry) == Deletion::Stays) {
          complete = complete && !removed;
          kept.push_back(entry);
        }
      }
      RewriteLog(files_, log.c_str(), kept);
    } else if (mode_ == UninstallMode::Normal) {
      onLogMissing();
    }

    if (voice) complete = RemoveFolderBelow(dir, voiceFolder.view()) && complete;
    if (music) complete = RemoveFolderBelow(dir, musicFolder.view()) && complete;
    if (!complete) return;
    const Text titleKey = TitleKey(title);
    if (voice) SetMark(reg_, titleKey.c_str(), settings::kKoeMarkValue, Mark::NotInstalled);
    if (music) SetMark(reg_, titleKey.c_str(), settings::kBgmMarkValue, Mark::NotInstalled);
  }

  platform::Files& files_;
  settings::Profile& profile_;
  settings::RegKey& reg_;
  const char* ini_;
  const Path installFolder_;
  const UninstallMode mode_;
  const Text menuKey_;
};

// Marks of Installing as status bytes of kPartSelected (every other mark 0):
// what a rollback removes. Returns the game mark.
Mark SelectInterrupted(settings::RegKey& reg, settings::Profile& profile, const char* iniPath,
                       const Text& menuKey, GameEntry& title) {
  const Text titleKey = settings::TitleKey(profile, iniPath, title.sectionName.c_str());
  const Mark game = GetMark(reg, menuKey.c_str(), settings::GameMarkValueName(title.gameNo).c_str());
  const Mark voice = GetMark(reg, titleKey.c_str(), settings::kKoeMarkValue);
  const Mark music = GetMark(reg, titleKey.c_str(), settings::kBgmMarkValue);
  title.gameStatus = game == Mark::Installing ? kPartSelected : 0;
  title.voiceStatus = voice == Mark::Installing ? kPartSelected : 0;
  title.bgmStatus = music == Mark::Installing ? kPartSelected : 0;
  return game;
}

// The install folder and its parent, each when it is empty.
void RemoveInstallFolders(platform::Files& files, platform::Clock* clock, const Path& installFolder) {
  if (installFolder.empty()) return;
  files.RemoveFolder(installFolder.c_str());
  if (clock != nullptr) clock->SleepMs(kFolderPauseMs);
  const std::string_view parent = ostrel::FolderOf(installFolder.view());
  if (!parent.empty()) files.RemoveFolder(Text::Cut(parent).c_str());
}

bool AnyGameMark(settings::RegKey& reg, const Text& menuKey, std::span<const GameEntry> titles) {
  return std::any_of(titles.begin(), titles.end(), [&](const GameEntry& t) {
    return reg.GetDword(menuKey.c_str(), settings::GameMarkValueName(t.gameNo).c_str(), 0) != 0;
  });
}

// "..", and names the system may read as it: Windows drops the dots and
// blanks a name ends with, so ".. " or "..." may climb out as well. A name of
// dots and blanks only is never a file of a product (Windows cannot make
// one), so any with two dots or more counts.
bool IsParentName(std::string_view name) {
  if (name.find_first_not_of(". ") != std::string_view::npos) return false;
  return std::count(name.begin(), name.end(), '.') >= 2;
}

}  // namespace

bool IsEntryBelowFolder(std::string_view entry) {
  if (entry.empty() || entry[0] == '\\' || entry[0] == '/') return false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= entry.size(); ++i) {
    if (i + 1 < entry.size() && IsCp932Lead(static_cast<unsigned char>(entry[i])) &&
        IsCp932Trail(static_cast<unsigned char>(entry[i + 1]))) {
      ++i;  // a trail byte is never a separator
      continue;
    }
    if (i < entry.size() && entry[i] == ':') return false;  // a drive, or a stream
    if (i == entry.size() || entry[i] == '\\' || entry[i] == '/') {
      if (IsParentName(entry.substr(start, i - start))) return false;
      start = i + 1;
    }
  }
  return true;
}

void RunUninstall(AppState& app, platform::Services& services, InstallJob& job, UninstallMode mode) {
  settings::Profile profile(services.files);
  const char* iniPath = app.IniPath.c_str();
  // One install.ini for the whole run (Profile::Hold); without one nothing
  // is known of the titles, and nothing is removed.
  if (!profile.Hold(iniPath)) {
    if (mode == UninstallMode::Normal) {
      Warn(app, services, Msg("ＩＮＩファイルの読み込みに失敗しました。").c_str());
    }
    job.uninstalling.store(0);
    return;
  }
  // Register-only debug mode: paths begin at the root of the current drive.
  const bool registerOnly = profile.Get(ini::RegiInst, app.DebugIniPath.c_str()) == 1;
  const Path installFolder = registerOnly ? Path() : app.InstallFolder;

  job.uninstallTotal.store(0);
  job.uninstallDone.store(0);
  const Text company = settings::CompanyName(profile, iniPath);
  const Text productKey = settings::ProductKey(profile, iniPath);
  const Text menuKey = settings::MenuKey(profile, iniPath);
  const std::span<GameEntry> titles = TitlesInUse(app);
  settings::RegKey reg(services.keys);

  if (mode == UninstallMode::Rollback) {
    reg.Open(KeyStore::kCurrentUser, company.c_str());
    for (GameEntry& title : titles) {
      const Mark game = SelectInterrupted(reg, profile, iniPath, menuKey, title);
      if ((game == Mark::NotInstalled || game == Mark::Installing) && !title.folder.empty()) {
        reg.DeleteKeys(KeyStore::kCurrentUser,
                       settings::TitleKey(profile, iniPath, title.sectionName.c_str()));
      }
    }
    reg.Close();
  }

  // Values that would take the removal outside the install folder stop it
  // before anything is deleted.
  const Text outside = IniPathsProblem(profile, iniPath, titles, PathsFor::Removal);
  if (!outside.empty()) {
    if (mode == UninstallMode::Normal) Warn(app, services, outside.c_str());
    LogLine(services, "uninstall: refused, install.ini names folders outside the install folder");
    job.uninstalling.store(0);
    return;
  }

  reg.Open(KeyStore::kCurrentUser, company.c_str());
  TitleRemover remover(services.files, profile, reg, iniPath, installFolder.view(), mode);
  remover.saveKeep = app.SaveFileKeep;
  remover.onEntry = [&job] { job.uninstallDone.fetch_add(1); };
  remover.onDeleted = [&services] { services.clock.SleepMs(0); };
  remover.onLogMissing = [&] {
    AskUser(app, services, Msg("インストール情報が見つかりません、アンインストールに失敗しました").c_str(),
            platform::BoxIcon::None, platform::BoxButtons::Ok, false, Msg("アンインストール").c_str());
  };
  // The entries the removal goes through, so that the count reaches its
  // total: a title that is kept (or not installed) is not gone through.
  for (const GameEntry& title : titles) {
    if (!SomePartRemoved(title)) continue;
    const Path log = remover.LogOf(title);
    if (!log.empty()) job.uninstallTotal.fetch_add(ReadLogCount(services.files, log.c_str()).value_or(0));
  }
  for (const GameEntry& title : titles) remover.Remove(title);
  reg.Close();
  if (remover.skipped != 0) {
    LogLine(services, "uninstall: " + std::to_string(remover.skipped) +
                          " log entries outside their title's folder were left alone");
  }
  for (const std::string& stays : remover.left) LogLine(services, "uninstall: cannot remove " + stays);

  services.clock.SleepMs(kSettleMs);
  ScanInstalledState(app, profile, reg);
  RemoveInstallFolders(services.files, &services.clock, installFolder);

  reg.Open(KeyStore::kCurrentUser, company.c_str());
  if (!AnyGameMark(reg, menuKey, titles)) {
    reg.DeleteKeys(KeyStore::kCurrentUser, menuKey);
    reg.DeleteKeys(KeyStore::kCurrentUser, productKey);
  }
  reg.Close();
  services.clock.SleepMs(kSettleMs);
  if (mode == UninstallMode::Rollback && !remover.left.empty()) {
    // What stays keeps its mark and its log entry: the next start removes it.
    const std::string& first = remover.left.front();
    std::string text(Msg("元に戻せなかったファイルが ").view());
    text.append(std::to_string(remover.left.size()));
    text.append(Msg(" 個残っています。次の起動時にもう一度削除します。\n").view());
    text.append(first.substr(0, first.find(": ")));
    Warn(app, services, Text::Cut(text).c_str());
  }
  job.uninstalling.store(0);

  if (mode == UninstallMode::Normal) {
    const Text done = profile.Get(ini::UnInstallMsg_2, iniPath);
    if (!done.empty()) Inform(app, services, done.c_str());
  }
}

RepairReport RemoveInterruptedParts(platform::Files& files, settings::Profile& profile, settings::RegKey& reg,
                                    const char* iniPath) {
  const Text menuKey = settings::MenuKey(profile, iniPath);
  const std::int32_t count =
      std::clamp<std::int32_t>(profile.Get(ini::InstNo_COUNT, iniPath), 0, kMaxScannedTitles);
  std::vector<GameEntry> titles(static_cast<std::size_t>(count));
  bool any = false;
  for (int i = 0; i < count; ++i) {
    GameEntry& title = titles[static_cast<std::size_t>(i)];
    title.sectionName = profile.Get(ini::InstNo.Named(settings::InstNoKeyName(i).c_str()), iniPath);
    title.folder = profile.Get(ini::GAME_FOLDER, title.sectionName.c_str(), iniPath);
    title.gameNo = profile.Get(ini::GAME_NO, title.sectionName.c_str(), iniPath);
    SelectInterrupted(reg, profile, iniPath, menuKey, title);
    any = any || AnySelected(title);
  }
  if (!any || !IniPathsProblem(profile, iniPath, titles, PathsFor::Removal).empty()) return {};
  const Text installFolder =
      reg.GetText(settings::ProductKey(profile, iniPath).c_str(), settings::kPathValue, "");
  if (installFolder.empty()) return {};
  TitleRemover remover(files, profile, reg, iniPath, installFolder.view(), UninstallMode::Rollback);
  for (const GameEntry& title : titles) remover.Remove(title);
  RemoveInstallFolders(files, nullptr, installFolder);
  return {remover.removedFiles, remover.firstRemoved, std::move(remover.left)};
}

}  // namespace ostrel::installer
