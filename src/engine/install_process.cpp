#include "engine/install_process.h"

#include <algorithm>
#include <string>

#include "engine/copy_worker.h"
#include "engine/directx_probe.h"
#include "engine/disc_check.h"
#include "engine/engine_ui.h"
#include "engine/ini_paths.h"
#include "engine/installed_state.h"
#include "engine/uninstall.h"
#include "settings/ini_keys.h"
#include "settings/profile.h"
#include "settings/reg_key.h"
#include "settings/reg_layout.h"

namespace ostrel::installer {
namespace {

namespace ini = settings::ini;
using platform::KeyStore;
using Mark = settings::InstallMark;
using settings::SetMark;

constexpr std::uint32_t kClosingPauseMs = 500;
constexpr std::uint32_t kCopyTimerPeriodMs = 1000;
constexpr std::int32_t kDefaultCopySize = 1000;
// The most a job's counts take from install.ini: above this the low 8 bits
// the program keeps would name another count.
constexpr std::int32_t kMaxCount = 255;

// The copy timer: Progress.elapsedSeconds goes up by one every second while it runs.
class CopyTimer {
 public:
  CopyTimer(platform::Clock& clock, AppState& app)
      : clock_(clock),
        id_(clock.StartPeriodic(kCopyTimerPeriodMs, [&app] { app.Progress.elapsedSeconds.fetch_add(1); })) {}
  ~CopyTimer() { Stop(); }
  CopyTimer(const CopyTimer&) = delete;
  CopyTimer& operator=(const CopyTimer&) = delete;
  void Stop() {
    if (id_ != 0) clock_.StopPeriodic(id_);
    id_ = 0;
  }

 private:
  platform::Clock& clock_;
  platform::Clock::TimerId id_;
};

// Every folder along path, from the top down: each prefix that ends before
// a backslash, then the whole path. Existing folders are no error.
void CreateFoldersAlong(platform::Files& files, std::string_view path) {
  // For C:\A\B this creates C:, then C:\A, and the line after the loop creates the whole path. A
  // backslash at index 0 is passed over because the prefix before it is empty.
  for (std::size_t i = 0; i < path.size(); ++i) {
    // The second byte of a CP932 character can have the value of a backslash. Skipping it with its
    // lead byte keeps a folder name from being split in the middle of a character.
    if (IsCp932Lead(static_cast<unsigned char>(path[i]))) {
      ++i;
      continue;
    }
    if (path[i] == '\\' && i > 0) files.CreateFolder(Text::Cut(path.substr(0, i)).c_str());
  }
  if (!path.empty()) files.CreateFolder(Text::Cut(path).c_str());
}

// A join that comes back empty creates nothing, and a failed creation is not reported to the
// caller.
void CreateFolderBelow(platform::Files& files, const Path& dir, std::string_view name) {
  const Path path = JoinOrEmpty(dir.view(), name);
  if (!path.empty()) files.CreateFolder(path.c_str());
}

class Install {
 public:
  // Members are initialised in the order of their declaration: profile_, the hold on install.ini
  // and ini_ must stay declared ahead of company_ and the two keys, which are read through them. A
  // failed hold is not acted on here; Run tests iniHeld_ before it uses the keys.
  Install(AppState& app, platform::Services& services, InstallJob& job)
      : app_(app),
        services_(services),
        job_(job),
        profile_(services.files),
        iniHeld_(profile_.Hold(app.IniPath.c_str())),
        ini_(app.IniPath.c_str()),
        company_(settings::CompanyName(profile_, ini_)),
        productKey_(settings::ProductKey(profile_, ini_)),
        menuKey_(settings::MenuKey(profile_, ini_)),
        reg_(services.keys) {}

  bool Run(std::uint8_t& result, const ThreadStarter& startThread);

 private:
  Text TitleKey(const GameEntry& title) {
    return settings::TitleKey(profile_, ini_, title.sectionName.c_str());
  }
  Text Setting(const settings::StringKey& key, const GameEntry& title) {
    return profile_.Get(key, title.sectionName.c_str(), ini_);
  }
  // False when a mark could not be written: nothing of the title may then
  // be copied.
  bool MarkTitle(const GameEntry& title);
  void FillJob(int index, const GameEntry& title);
  // How the title's worker ended, once its thread has.
  enum class WorkerEnd { Finished, Stopped };
  WorkerEnd WaitForWorker(const GameEntry& title, CopyTimer& timer, std::thread& worker);
  // False when a mark of this run's parts could not be read or confirmed.
  bool ConfirmMarks();
  // The install failed after it began: says so and rolls the run back.
  bool Abandon();
  // True when the DirectX setup was started and the menu asked to close.
  bool OfferDirectX();

  AppState& app_;
  platform::Services& services_;
  InstallJob& job_;
  settings::Profile profile_;
  const bool iniHeld_;  // install.ini is read once, for the whole run
  const char* ini_;
  const Text company_;
  const Text productKey_;
  const Text menuKey_;
  settings::RegKey reg_;
  Path source_;  // SourceFolder, or empty in register-only mode
  // Written as the disc path of the product and of each finished title. It is CD_PATH of the debug
  // ini, else the first two characters of source_.
  Text discLocation_;
};

bool Install::MarkTitle(const GameEntry& title) {
  reg_.Open(KeyStore::kCurrentUser, company_.c_str());
  bool marked = true;
  if (Selected(title.gameStatus)) {
    marked =
        SetMark(reg_, menuKey_.c_str(), settings::GameMarkValueName(title.gameNo).c_str(), Mark::Installing);
  }
  const Text titleKey = TitleKey(title);
  if (Selected(title.voiceStatus)) {
    marked = SetMark(reg_, titleKey.c_str(), settings::kKoeMarkValue, Mark::Installing) && marked;
  }
  if (Selected(title.bgmStatus)) {
    marked = SetMark(reg_, titleKey.c_str(), settings::kBgmMarkValue, Mark::Installing) && marked;
  }
  reg_.Close();
  return marked;
}

void Install::FillJob(int index, const GameEntry& title) {
  platform::Files& files = services_.files;
  const char* section = title.sectionName.c_str();
  if (!title.folder.empty()) {
    job_.sourceDir = JoinOrEmpty(source_.view(), title.folder.view());
    job_.targetDir = JoinOrEmpty(app_.InstallFolder.view(), title.folder.view());
    if (!job_.targetDir.empty()) files.CreateFolder(job_.targetDir.c_str());
  } else {
    job_.sourceDir = source_;
    job_.targetDir = app_.InstallFolder;
  }

  job_.titleIndex.store(static_cast<std::uint8_t>(index));
  app_.Progress.titleDoneUnits.store(0);
  std::uint32_t needed = title.gameSize;
  if (title.voiceStatus != 0)
    needed += static_cast<std::uint32_t>(profile_.Get(ini::KOE_SIZE, section, ini_));
  if (title.bgmStatus != 0) needed += static_cast<std::uint32_t>(profile_.Get(ini::BGM_SIZE, section, ini_));
  app_.Progress.titleNeededUnits.store(needed);

  // The counts have been checked against the job's lists (InstallLimitsProblem).
  job_.discCount = profile_.Get(ini::DISK_NAME_COUNT, section, ini_);
  for (int i = 0; i < job_.discCount; ++i) {
    job_.discNames[static_cast<std::size_t>(i)] =
        Setting(ini::DISK_NAME.Named(settings::DiskNameKeyName(i).c_str()), title);
  }
  job_.fileCount = 0;
  job_.folderCount = 0;
  if (Selected(title.gameStatus)) {
    job_.fileCount = profile_.Get(ini::FILE_NAME_COUNT, section, ini_);
    for (int i = 0; i < job_.fileCount; ++i) {
      job_.files[static_cast<std::size_t>(i)] =
          Setting(ini::FILE_NAME.Named(settings::FileNameKeyName(i).c_str()), title);
    }
    const std::uint8_t folders = profile_.Get(ini::FOLDER_NAME_COUNT, section, ini_);
    for (int i = 0; i < folders; ++i) {
      job_.folders[job_.folderCount++] =
          Setting(ini::FOLDER_NAME.Named(settings::FolderNameKeyName(i).c_str()), title);
      CreateFolderBelow(files, job_.targetDir, job_.folders[job_.folderCount - 1u].view());
    }
  }
  if (Selected(title.voiceStatus)) {
    job_.folders[job_.folderCount++] = Setting(ini::KOE_FOLDER, title);
    CreateFolderBelow(files, job_.targetDir, job_.folders[job_.folderCount - 1u].view());
  }
  if (Selected(title.bgmStatus)) {
    job_.folders[job_.folderCount++] = Setting(ini::BGM_FOLDER, title);
    CreateFolderBelow(files, job_.targetDir, job_.folders[job_.folderCount - 1u].view());
  }
  const Text save = profile_.Get(ini::SAV_FOLDER_NAME, ini_);
  if (!save.empty()) CreateFolderBelow(files, job_.targetDir, save.view());
}

Install::WorkerEnd Install::WaitForWorker(const GameEntry& title, CopyTimer& timer, std::thread& worker) {
  // Each title's wait ends on that title's own Finished or Stopped: the next
  // title's lists must not be written while this worker still copies. Every
  // way out of the worker leaves one of the two, so the end of its thread is
  // what is waited for.
  worker.join();
  if (job_.copyState.load() != CopyState::Finished) {
    timer.Stop();
    job_.copyState.store(CopyState::Running);
    return WorkerEnd::Stopped;
  }
  reg_.Open(KeyStore::kCurrentUser, company_.c_str());
  reg_.SetString(TitleKey(title).c_str(), settings::kCdPathValue, discLocation_.c_str());
  reg_.Close();
  return WorkerEnd::Finished;
}

bool Install::ConfirmMarks() {
  reg_.Open(KeyStore::kCurrentUser, company_.c_str());
  // A mark whose key cannot be opened keeps what it says; only a mark of
  // this run's parts that cannot be read or confirmed fails the run (the
  // others are rewritten with what they held).
  bool confirmed = true;
  for (const GameEntry& title : TitlesInUse(app_)) {
    const bool ours = AnyPartSelected(title);
    const Text gameMark = settings::GameMarkValueName(title.gameNo);
    const std::optional<std::uint32_t> game = reg_.ReadDword(menuKey_.c_str(), gameMark.c_str(), 0);
    if (!game) {
      confirmed = confirmed && !ours;
      continue;
    }
    if (*game == 0) {
      SetMark(reg_, menuKey_.c_str(), gameMark.c_str(), Mark::NotInstalled);
      continue;
    }
    const bool gameKept = SetMark(reg_, menuKey_.c_str(), gameMark.c_str(), Mark::Installed);
    confirmed = confirmed && (gameKept || !Selected(title.gameStatus));
    const Text titleKey = TitleKey(title);
    for (const char* part : {settings::kKoeMarkValue, settings::kBgmMarkValue}) {
      const bool partOurs =
          part == settings::kKoeMarkValue ? Selected(title.voiceStatus) : Selected(title.bgmStatus);
      const std::optional<std::uint32_t> mark = reg_.ReadDword(titleKey.c_str(), part, 0);
      if (!mark) {
        confirmed = confirmed && !partOurs;
        continue;
      }
      const bool kept =
          SetMark(reg_, titleKey.c_str(), part, *mark != 0 ? Mark::Installed : Mark::NotInstalled);
      confirmed = confirmed && (kept || !partOurs);
    }
  }
  reg_.Close();
  return confirmed;
}

bool Install::Abandon() {
  Warn(app_, services_, Msg("インストールに失敗しました").c_str());
  // Nothing of this run may stay behind with marks that no longer say
  // so: what the earlier titles copied goes, and every mark of 2 with it.
  app_.Install.store(InstallPhase::Idle);
  job_.uninstalling.store(1);
  RunUninstall(app_, services_, job_, UninstallMode::Rollback);
  return false;
}

bool Install::OfferDirectX() {
  if (profile_.Get(ini::DIRECTX_SETUP, ini_) != 1) return false;
  const std::uint32_t required = ParseDirectXRequirement(profile_.Get(ini::DirectXVersion, ini_).view());
  if (ProbeDirectXVersion(services_.directx) >= required) return false;
  if (!AskYesNo(app_, services_,
                Msg("ＤｉｒｅｃｔＸのインストールが必要です。\nインストールしますか？").c_str())) {
    return false;
  }
  const Text disc = profile_.Get(ini::DirectX_Disc, ini_);
  if (!PromptForDisc(app_, services_, job_.discMarkPath.c_str(), disc.view())) return false;
  const Path setup = JoinOrEmpty(app_.ProgramFolder.view(), profile_.Get(ini::DIRECTX_EXE, ini_).view());
  if (!StartProgram(app_, services_, QuoteArgument(setup.view()).c_str(), setup.c_str())) return false;
  services_.window.SendClose();
  return true;
}

bool Install::Run(std::uint8_t& result, const ThreadStarter& startThread) {
  result = 0;
  platform::Files& files = services_.files;
  if (!InstallPrepared(app_.Install.load())) {
    boxes::ShowWarning(app_, services_.ui, Msg("インストール設定がされてません").c_str());
    return false;
  }
  const std::span<const GameEntry> titles = TitlesInUse(app_);
  if (!iniHeld_) {
    Warn(app_, services_, Msg("ＩＮＩファイルの読み込みに失敗しました。").c_str());
    app_.Install.store(InstallPhase::Idle);
    return false;
  }
  Text problem = InstallLimitsProblem(app_, profile_);
  const PathFolders folders{app_.SourceFolder.view(), app_.InstallFolder.view()};
  if (problem.empty()) problem = IniPathsProblem(profile_, ini_, titles, PathsFor::Install, &folders);
  if (!problem.empty()) {
    Warn(app_, services_, problem.c_str());
    app_.Install.store(InstallPhase::Idle);
    return false;
  }

  // Register-only debug mode: no disc is asked for and the sources begin at
  // the root of the current drive. SourceFolder itself stays as it is: other
  // threads read it.
  const bool registerOnly = profile_.Get(ini::RegiInst, app_.DebugIniPath.c_str()) == 1;
  if (registerOnly) {
    job_.discMarkPath.Clear();
  } else {
    source_ = app_.SourceFolder;
    CreateFoldersAlong(files, app_.InstallFolder.view());
    const std::int32_t copySize = profile_.Get(ini::CopySize, ini_);
    job_.chunkSize = copySize > 0 ? copySize : kDefaultCopySize;
    job_.discMarkPath = JoinOrEmpty(source_.view(), profile_.Get(ini::DISK_MARK, ini_).view());
  }
  app_.Install.store(InstallPhase::Running);

  discLocation_ = profile_.Get(ini::CD_PATH, app_.DebugIniPath.c_str());
  if (discLocation_.empty()) discLocation_ = Text::Cut(source_.view().substr(0, 2));
  reg_.Open(KeyStore::kCurrentUser, company_.c_str());
  // Without "Path" no uninstall and no start-up repair finds the folder.
  const bool pathKept =
      reg_.SetString(productKey_.c_str(), settings::kPathValue, app_.InstallFolder.c_str()) == 1;
  reg_.SetString(productKey_.c_str(), settings::kCdPathValue, discLocation_.c_str());
  reg_.Close();
  if (!pathKept) return Abandon();

  CopyTimer timer(services_.clock, app_);
  bool stopped = false;
  for (std::size_t i = 0; i < titles.size() && !stopped; ++i) {
    const GameEntry& title = titles[i];
    if (!AnyPartSelected(title)) continue;
    if (!MarkTitle(title)) return Abandon();
    FillJob(static_cast<int>(i), title);

    job_.copyState.store(CopyState::Running);
    job_.worker.running.store(1);
    std::thread worker;
    const bool started = startThread(
        [this] {
          RunCopyWorker(app_, services_, job_);
          job_.worker.running.store(0);
        },
        worker);
    if (!started) {
      job_.worker.running.store(0);
      timer.Stop();
      return Abandon();
    }
    const WorkerEnd end = WaitForWorker(title, timer, worker);
    stopped = end == WorkerEnd::Stopped;
  }

  app_.Install.store(InstallPhase::Idle);
  if (stopped) {
    job_.uninstallDone.store(0);
    job_.uninstallTotal.store(1);
    job_.uninstalling.store(1);
    return true;
  }

  if (!ConfirmMarks()) {
    timer.Stop();
    Abandon();
    return true;
  }
  result = 1;
  settings::RegKey scanKey(services_.keys);
  ScanInstalledState(app_, profile_, scanKey);
  if (OfferDirectX()) return true;
  const Text gameDisc = profile_.Get(ini::GameDiscName, ini_);
  if (!gameDisc.empty()) PromptForDisc(app_, services_, job_.discMarkPath.c_str(), gameDisc.view());
  services_.clock.SleepMs(kClosingPauseMs);
  const Text done = profile_.Get(ini::InstallMsg, ini_);
  if (!done.empty()) Inform(app_, services_, done.c_str());
  return true;
}

}  // namespace

Text InstallLimitsProblem(const AppState& app, settings::Profile& profile) {
  const char* iniPath = app.IniPath.c_str();
  for (const GameEntry& title : TitlesInUse(app)) {
    const bool game = Selected(title.gameStatus);
    const bool voice = Selected(title.voiceStatus);
    const bool music = Selected(title.bgmStatus);
    if (!game && !voice && !music) continue;
    const char* section = title.sectionName.c_str();
    auto raw = [&](const char* key) { return profile.GetInt(section, key, 0, iniPath); };
    auto tooMany = [&](const char* key, std::size_t limit, const char* with) {
      std::string text = "install.ini の [%s] の " + std::string(key) + with + " が多すぎます。" +
                         std::to_string(limit) + " までしかインストールできません。";
      return MsgWith(text, title.sectionName.view());
    };
    const std::int32_t discs = raw(ini::DISK_NAME_COUNT.key);
    if (discs < 0 || discs > kMaxCount || discs > static_cast<std::int32_t>(InstallJob::kMaxDiscs)) {
      return tooMany(ini::DISK_NAME_COUNT.key, InstallJob::kMaxDiscs, "");
    }
    if (!game) continue;  // the voice and music folders alone always fit
    const std::int32_t fileCount = raw(ini::FILE_NAME_COUNT.key);
    if (fileCount < 0 || fileCount > kMaxCount ||
        fileCount > static_cast<std::int32_t>(InstallJob::kMaxFiles)) {
      return tooMany(ini::FILE_NAME_COUNT.key, InstallJob::kMaxFiles, "");
    }
    const std::int32_t folders = raw(ini::FOLDER_NAME_COUNT.key);
    if (folders < 0 || folders > kMaxCount ||
        static_cast<std::size_t>(folders) + voice + music > InstallJob::kMaxFolders) {
      return tooMany(ini::FOLDER_NAME_COUNT.key, InstallJob::kMaxFolders,
                     "（KOE_FOLDER と BGM_FOLDER を含めて）");
    }
  }
  return Text();
}

// Blocks until the run is over. Each call builds a fresh Install, so settings are read anew and
// nothing held by one run carries over to the next.
bool RunInstall(AppState& app, platform::Services& services, InstallJob& job, std::uint8_t& result,
                const ThreadStarter& startThread) {
  Install install(app, services, job);
  return install.Run(result, startThread);
}

}  // namespace ostrel::installer
