// Install, uninstall, discs, document and starting a title (200..208), the
// disc prompt of the game disc (600), and whether a title is installed (614).
//
// The operations run on the script thread that executes them and block it,
// dialogs and boxes included, while the other threads go on; each has a
// busy flag, so the same operation is never run twice at once.
#include <string>

#include "core/cp932.h"
#include "dialogs/prepare_install.h"
#include "dialogs/uninstall_selection.h"
#include "engine/copy_worker.h"
#include "engine/disc_check.h"
#include "engine/engine_ui.h"
#include "engine/install_process.h"
#include "engine/stop_install.h"
#include "engine/uninstall.h"
#include "script/engine.h"
#include "script/ops.h"
#include "settings/profile.h"
#include "settings/reg_key.h"
#include "settings/reg_layout.h"

namespace ostrel::script {
namespace {

namespace ini = settings::ini;

constexpr std::uint32_t kAfterMenuMs = 10;
constexpr std::uint32_t kBeforeRollbackMs = 500;

// Sets a busy flag; false when it was set already (the operation runs on
// another thread). The flag is taken in one step, so two threads never both
// find it free.
bool Take(std::atomic<std::uint8_t>& flag) { return flag.exchange(1) == 0; }

// Clears the flag when the operation ends, however it ends.
class Busy {
 public:
  explicit Busy(std::atomic<std::uint8_t>& flag) : flag_(flag), taken_(Take(flag)) {}
  ~Busy() {
    if (taken_) flag_.store(0);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
  bool Taken() const { return taken_; }

 private:
  std::atomic<std::uint8_t>& flag_;
  const bool taken_;
};

// The disc-mark file of the disc the program runs from.
Path MarkPath(Step& step, settings::Profile& profile) {
  const AppState& app = step.engine.app;
  return JoinOrEmpty(app.ProgramFolder.view(), profile.Get(ini::DISK_MARK, app.IniPath.c_str()).view());
}

// The disc check ends either with the disc there or with the user leaving
// the installer; what was to follow it is then not done.
bool UserLeft(const ScriptEngine& engine) { return engine.app.QuitRequested.load() != 0; }

}  // namespace

int OpInstallMenu(Step& step, const Operands& ops) {
  ScriptEngine& engine = step.engine;
  {
    const Busy busy(engine.installOps.installMenu);
    if (!busy.Taken()) return 1;
    Store(step, ops, dialogs::PrepareInstall(engine.app, engine.services) ? 1 : 0);
  }
  engine.services.clock.SleepMs(kAfterMenuMs);
  return 1;
}

int OpInstallRun(Step& step, const Operands& ops) {
  ScriptEngine& engine = step.engine;
  const Busy busy(engine.installOps.installRun);
  if (!busy.Taken()) return 1;
  std::uint8_t result = 0;
  installer::RunInstall(engine.app, engine.services, engine.job, result);
  Store(step, ops, result);
  return 1;
}

int OpStopPrompt(Step& step, const Operands& ops) {
  ScriptEngine& engine = step.engine;
  if (engine.app.Install.load() == InstallPhase::Idle) return 1;
  Store(step, ops, installer::PromptStopInstall(engine.app, engine.services, engine.job) ? 1 : 0);
  return 1;
}

int OpUninstallMenu(Step& step, const Operands& ops) {
  ScriptEngine& engine = step.engine;
  AppState& app = engine.app;
  {
    const Busy busy(engine.installOps.uninstallMenu);
    if (!busy.Taken()) return 1;
    settings::Profile profile(engine.services.files);
    const Text question = profile.Get(ini::UnInstallMsg_1, app.IniPath.c_str());
    if (!question.empty() && !installer::AskYesNo(app, engine.services, question.c_str(), true)) {
      Store(step, ops, 0);
      return 1;
    }
    Store(step, ops, dialogs::PrepareUninstall(app, engine.job, engine.services) == 1 ? 1 : 0);
  }
  engine.services.clock.SleepMs(kAfterMenuMs);
  return 1;
}

int OpUninstallRun(Step& step, const Operands&) {
  ScriptEngine& engine = step.engine;
  const Busy busy(engine.installOps.uninstallRun);
  if (!busy.Taken()) return 1;
  installer::EnsureDiscPresent(engine.app, engine.services);
  if (UserLeft(engine)) {
    // The pending uninstall refused the close the disc check asked for:
    // nothing has been removed, so it is dropped and the close asked again.
    engine.job.uninstalling.store(0);
    engine.services.window.SendClose();
    return 1;
  }
  installer::RunUninstall(engine.app, engine.services, engine.job, installer::UninstallMode::Normal);
  return 1;
}

int OpRollbackRun(Step& step, const Operands&) {
  ScriptEngine& engine = step.engine;
  const Busy busy(engine.installOps.rollbackRun);
  if (!busy.Taken()) return 1;
  engine.services.clock.SleepMs(kBeforeRollbackMs);
  installer::RunUninstall(engine.app, engine.services, engine.job, installer::UninstallMode::Rollback);
  return 1;
}

int OpShowDocument(Step& step, const Operands&) {
  ScriptEngine& engine = step.engine;
  const Busy busy(engine.installOps.document);
  if (!busy.Taken()) return 1;
  installer::EnsureDiscPresent(engine.app, engine.services);
  if (UserLeft(engine)) return 1;
  installer::OpenDocument(engine.app, engine.services);
  return 1;
}

int OpStartTitle(Step& step, const Operands& ops) {
  ScriptEngine& engine = step.engine;
  AppState& app = engine.app;
  platform::Services& services = engine.services;
  // Taken for the rest of the run: the menu closes while the title starts.
  if (!Take(engine.installOps.startTitle)) return 1;
  installer::EnsureDiscPresent(app, services);
  if (UserLeft(engine)) return 1;

  settings::Profile profile(services.files);
  const char* iniPath = app.IniPath.c_str();
  const std::int32_t n = ops.value[0];
  if (n >= profile.Get(ini::InstNo_COUNT, iniPath)) return 1;

  settings::RegKey reg(services.keys);
  reg.Open(platform::KeyStore::kCurrentUser, settings::CompanyName(profile, iniPath).c_str());
  Path folder = reg.GetText(settings::ProductKey(profile, iniPath).c_str(), settings::kPathValue, "");
  reg.Close();
  const Text section = profile.Get(ini::InstNo.Named(settings::InstNoKeyName(n).c_str()), iniPath);
  const Text gameFolder = profile.Get(ini::GAME_FOLDER, section.c_str(), iniPath);
  if (!gameFolder.empty()) folder = JoinOrEmpty(folder.view(), gameFolder.view());
  const Path program = JoinOrEmpty(folder.view(), profile.Get(ini::EXE_NAME, iniPath).view());

  if (!installer::StartProgram(app, services, QuoteArgument(program.view()).c_str(), program.c_str())) {
    // Nothing else changes: the menu stays, and the title may be asked for
    // again.
    engine.installOps.startTitle.store(0);
    return 1;
  }
  services.window.SendClose();
  return 1;
}

int OpAskTitleDisc(Step& step, const Operands& ops) {
  ScriptEngine& engine = step.engine;
  settings::Profile profile(engine.services.files);
  const Path mark = MarkPath(step, profile);
  const Text section = profile.Get(ini::InstNo.Named(settings::InstNoKeyName(ops.value[0]).c_str()),
                                   engine.app.IniPath.c_str());
  if (section.empty()) return 1;
  installer::PromptForDisc(engine.app, engine.services, mark.c_str(), section.view());
  return 1;
}

int OpAskGameDisc(Step& step, const Operands&) {
  ScriptEngine& engine = step.engine;
  settings::Profile profile(engine.services.files);
  const Path mark = MarkPath(step, profile);
  const Text name = profile.Get(ini::GameDiscName, engine.app.IniPath.c_str());
  if (engine.app.InstalledState.load() == 0 || name.empty()) return 1;
  installer::PromptForDisc(engine.app, engine.services, mark.c_str(), name.view());
  return 1;
}

// Whether title n has its game installed (its mark is set, as the
// installed-state scan counts it): 1 or 0, and 0 for a title the product
// does not have. A menu shows by it which titles can be played. With
// nothing installed the registry is not read at all: reading a mark makes
// the keys on its way, and the scan has removed them.
int OpGetTitleInstalled(Step& step, const Operands& ops) {
  ScriptEngine& engine = step.engine;
  settings::Profile profile(engine.services.files);
  const char* iniPath = engine.app.IniPath.c_str();
  const std::int32_t n = ops.value[1];
  if (engine.app.InstalledState.load() == 0 || n >= profile.Get(ini::InstNo_COUNT, iniPath)) {
    Store(step, ops, 0);
    return 1;
  }
  const Text section = profile.Get(ini::InstNo.Named(settings::InstNoKeyName(n).c_str()), iniPath);
  const std::int32_t gameNo = profile.Get(ini::GAME_NO, section.c_str(), iniPath);
  settings::RegKey reg(engine.services.keys);
  reg.Open(platform::KeyStore::kCurrentUser, settings::CompanyName(profile, iniPath).c_str());
  const std::uint32_t mark = reg.GetDword(settings::MenuKey(profile, iniPath).c_str(),
                                          settings::GameMarkValueName(gameNo).c_str(), 0);
  reg.Close();
  Store(step, ops, mark != 0 ? 1 : 0);
  return 1;
}

}  // namespace ostrel::script
