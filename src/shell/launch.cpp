#include "shell/launch.h"

#include "boxes/message_box.h"
#include "core/cp932.h"
#include "engine/engine_ui.h"
#include "graphics/bitmap_file.h"
#include "resources/dialog_template.h"
#include "settings/ini_keys.h"
#include "settings/profile.h"
#include "settings/reg_key.h"
#include "shell/cleaner.h"
#include "shell/drive_dialog.h"
#include "shell/mask_region.h"
#include "shell/registry_repair.h"

namespace ostrel::shell {

namespace {

Text TempFolderWithoutSeparator(platform::Files& files) {
  Text temp = files.TempFolder();
  const std::string_view view = temp.view();
  if (!view.empty() && LastSeparator(view) == view.size() - 1) {
    temp = Text::Cut(view.substr(0, view.size() - 1));
  }
  return temp;
}

int WindowSide(std::int32_t value, int fallback) {
  return (value < 1 || value > kMaxWindowSide) ? fallback : static_cast<int>(value);
}

}  // namespace

Launcher::Launcher(AppState& app, graphics::LayerTable& layers, platform::Services& services,
                   MenuStarter& menu, InstallControl& install)
    : app_(app),
      services_(services),
      menu_(menu),
      procedure_(app, layers, services.window, services.ui, services.processes, services.clock, install,
                 instanceMutex_) {}

void Launcher::Fatal(const char* utf8Message) {
  const Text text = Msg(utf8Message);
  boxes::ShowWarning(services_.ui, text.c_str());
}

void Launcher::TellKeyStoreRecovery() {
  using Recovery = platform::KeyStore::Recovery;
  const char* message = nullptr;
  switch (services_.keys.TakeRecovery()) {
    case Recovery::None:
      return;
    case Recovery::Restored:
      message = "インストール情報が壊れていたため、前回正常に保存された状態に戻しました。";
      break;
    case Recovery::Lost:
      message =
          "インストール情報が壊れていたため、失われました。"
          "インストール済みのタイトルは、もう一度インストールが必要な場合があります。";
      break;
  }
  boxes::ShowWarning(services_.ui, Msg(message).c_str());
}

int Launcher::Run(const LaunchInput& input) {
  const LaunchCommand command = ParseCommandLine(input.commandLine.view());
  const std::string_view executableName = NameOf(input.executablePath.view());
  switch (command.role) {
    case LaunchRole::Cleaner:
      RunCleaner(services_.files, services_.clock, executableName);
      return 0;
    case LaunchRole::TempCopy:
      if (!TempCopyStart(command, executableName)) return 0;
      break;
    case LaunchRole::Normal: {
      int exitCode = 0;
      if (!NormalStart(input, exitCode)) return exitCode;
      break;
    }
  }
  return CommonSteps();
}

bool Launcher::NormalStart(const LaunchInput& input, int& exitCode) {
  exitCode = 0;
  instanceMutex_ = services_.processes.AcquireMutex(kAppCaption);
  if (!instanceMutex_) return false;  // another instance runs: end silently

  app_.ProgramFolder = Text::Cut(FolderOf(input.executablePath.view()));
  app_.ScriptFolder = app_.ProgramFolder;
  app_.IniFolder = app_.ProgramFolder;
  app_.IniPath = JoinOrEmpty(app_.IniFolder.view(), kIniFileName);

  settings::Profile profile(services_.files);
  const Text systemMutex = profile.Get(settings::ini::SystemMutex, app_.IniPath.c_str());
  // The program does not hold this mutex: it only refuses to start while
  // another program holds it. An empty name never blocks.
  if (!systemMutex.empty() && services_.processes.MutexExists(systemMutex.c_str())) {
    instanceMutex_.reset();
    return false;
  }

  const std::string root(app_.ProgramFolder.view().substr(0, 3));
  if (services_.files.DriveTypeOf(root.c_str()) == platform::DriveType::CdRom) {
    RelaunchFromTemp(NameOf(input.executablePath.view()));
    return false;
  }

  app_.DebugIniPath = JoinOrEmpty(app_.IniFolder.view(), kDebugIniFileName);
  if (profile.Get(settings::ini::DiskStart, app_.DebugIniPath.c_str()) == 0) {
    DriveDialog dialog(app_, services_.files);
    services_.ui.RunDialog(resources::CdMenuTemplate(), dialog);
    if (app_.SelectedDrive.empty()) {
      // Closing without a choice ends the program; with no CD-ROM drive to
      // choose the user is told why.
      if (!AnyCdRomDrive(services_.files)) {
        boxes::ShowWarning(services_.ui,
                           Msg("ＣＤ／ＤＶＤ ドライブが見つかりませんでした。ディスクをＣＤ／ＤＶＤ "
                               "ドライブにセットしてから、もう一度起動して下さい。")
                               .c_str());
      }
      return false;
    }
    app_.ProgramFolder = app_.SelectedDrive;
    app_.ScriptFolder = app_.SelectedDrive;
    // Without a usable install.ini beside the executable the settings come
    // from the chosen disc too; otherwise they stay those beside it while
    // the titles' files come from the disc.
    const Text probe =
        profile.GetText(settings::ini::kMainSection, "AppName", "No_Name", app_.IniPath.c_str());
    if (probe == std::string_view("No_Name")) app_.IniFolder = app_.SelectedDrive;
  }
  return true;
}

void Launcher::RelaunchFromTemp(std::string_view executableName) {
  const Text temp = TempFolderWithoutSeparator(services_.files);
  const std::string_view names[] = {executableName, kIniFileName, kScriptFileName};
  for (const std::string_view name : names) {
    const Path from = JoinOrEmpty(app_.ProgramFolder.view(), name);
    const Path to = JoinOrEmpty(temp.view(), name);
    if (from.empty() || to.empty()) continue;
    // A target that cannot be replaced (left read-only by someone else) is
    // removed first, as the attributes are set to normal before a copy.
    if (!services_.files.Copy(from.c_str(), to.c_str(), false)) {
      services_.files.RemoveFile(to.c_str());
      services_.files.Copy(from.c_str(), to.c_str(), false);
    }
  }
  const Path tempExecutable = JoinOrEmpty(temp.view(), executableName);
  Text commandLine;
  if (tempExecutable.empty() ||
      !TempCopyCommandLine(tempExecutable.view(), app_.ProgramFolder.view(), commandLine)) {
    return;
  }
  // The copy takes the instance mutex over from this process, so there is
  // no moment in which a second start from the disc could take it. The
  // result is not looked at: the disc instance ends either way.
  services_.processes.Start(commandLine.c_str(), "", instanceMutex_.get());
}

bool Launcher::TempCopyStart(const LaunchCommand& command, std::string_view executableName) {
  app_.ProgramFolder = command.folder;
  const Path discExecutable = JoinOrEmpty(app_.ProgramFolder.view(), executableName);
  if (discExecutable.empty() || !CleanerCommandLine(discExecutable.view(), app_.ExitCommand)) {
    app_.ExitCommand.Clear();
  }
  const Text temp = TempFolderWithoutSeparator(services_.files);
  app_.ScriptFolder = temp;
  app_.IniFolder = temp;
  app_.DebugIniPath.Clear();

  // The disc instance hands its instance mutex over with the start; where a
  // backend cannot do that, the disc instance may still hold it for a
  // moment, and the copy takes it once it lets go. Either way a second start
  // from the disc keeps ending silently for as long as the menu runs. The
  // copy never refuses to run for want of it.
  const std::uint64_t until = services_.clock.NowMs() + kMutexTakeOverMs;
  for (;;) {
    instanceMutex_ = services_.processes.AcquireMutex(kAppCaption);
    if (instanceMutex_ || services_.clock.NowMs() >= until) break;
    services_.clock.SleepMs(kMutexTakeOverPollMs);
  }
  return true;
}

int Launcher::CommonSteps() {
  namespace ini = settings::ini;
  app_.ResourceFolder = JoinOrEmpty(app_.ProgramFolder.view(), kResourceFolderName);
  app_.SourceFolder = app_.ProgramFolder;
  app_.IniPath = JoinOrEmpty(app_.IniFolder.view(), kIniFileName);
  const char* iniPath = app_.IniPath.c_str();

  settings::Profile profile(services_.files);
  app_.AppTitle = profile.Get(ini::AppName, iniPath);
  platform::WindowSpec spec;
  const Text cursor = profile.Get(ini::CURSOR, iniPath);
  const Text icon = profile.Get(ini::ICON, iniPath);
  if (!cursor.empty()) spec.cursorFile = JoinOrEmpty(app_.ResourceFolder.view(), cursor.view());
  if (!icon.empty()) spec.iconFile = JoinOrEmpty(app_.ResourceFolder.view(), icon.view());

  if (app_.AppTitle.empty()) {
    Fatal("ＩＮＩファイルの読み込みに失敗しました。");
    return 0;
  }

  const Text maskName = profile.Get(ini::wnd_MskFile, iniPath);
  if (!maskName.empty()) {
    const Path maskPath = JoinOrEmpty(app_.ResourceFolder.view(), maskName.view());
    // A mask that cannot be read leaves the window without an outline; the
    // log says why.
    graphics::ImageBuffer mask;
    graphics::BitmapStatus status = graphics::BitmapStatus::Missing;
    if (!maskPath.empty()) status = graphics::LoadBitmapFile(services_.files, maskPath.c_str(), mask);
    graphics::LogBitmapStatus(services_.log, maskPath.empty() ? maskName.c_str() : maskPath.c_str(), status);
    if (status == graphics::BitmapStatus::Loaded) spec.region = MaskToRegion(mask);
  }

  const int width = WindowSide(profile.Get(ini::wnd_siz_x, iniPath), ini::wnd_siz_x.def);
  const int height = WindowSide(profile.Get(ini::wnd_siz_y, iniPath), ini::wnd_siz_y.def);
  app_.WindowRect = ClientRect{0, 0, width, height};
  app_.MoveMode = static_cast<std::uint8_t>(profile.Get(ini::MOVE_MODE, iniPath));

  // Before the marks are read: what they say may come from a last good
  // copy, or be gone.
  TellKeyStoreRecovery();
  settings::RegKey reg(services_.keys);
  const installer::RepairReport repaired = RepairInterruptedInstalls(services_.files, profile, reg, iniPath);
  if (repaired.removed != 0) {
    installer::LogLine(services_, "start-up repair: removed " + std::to_string(repaired.removed) +
                                      (repaired.removed == 1 ? " file" : " files") +
                                      " an interrupted install had copied, the first " +
                                      std::string(repaired.firstRemoved.view()));
  }
  for (const std::string& stays : repaired.left)
    installer::LogLine(services_, "start-up repair: cannot remove " + stays);
  menu_.ScanInstalledState();

  int screenWidth = 0;
  int screenHeight = 0;
  services_.window.ScreenSize(screenWidth, screenHeight);
  // Integer division truncating toward zero: a window larger than the screen
  // gets a negative position.
  const int x = (screenWidth - width) / 2;
  const int y = (screenHeight - height) / 2;
  app_.WindowPos.x.store(x);
  app_.WindowPos.y.store(y);

  spec.title = app_.AppTitle;
  spec.x = x;
  spec.y = y;
  spec.width = width;
  spec.height = height;
  if (!services_.window.Create(spec, procedure_)) {
    Fatal("ウィンドウの作成に失敗しました。");
    return 0;
  }

  if (!menu_.LoadScript()) return 0;
  if (!menu_.StartMainScriptThread()) {
    Fatal("プログラム実行に失敗しました");
    return 0;
  }
  return services_.window.RunMessageLoop(app_.AppRunning);
}

}  // namespace ostrel::shell
