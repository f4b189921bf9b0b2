// The launch sequence: everything from the start of the program until its
// message loop ends.
//
// One executable plays three roles, chosen by its command line (see
// command_line.h):
//
// - the normal start, from the disc or from a hard disk. From a CD-ROM drive
//   it copies itself, install.ini and install.dat to the temporary folder,
//   starts that copy with "path/" + its own folder and ends, so that discs
//   can be changed while the menu runs. From any other drive it first asks
//   which drive holds the disc (unless DiskStart says otherwise);
// - the temporary copy, which runs the menu with the disc as the source of
//   the titles' files and starts the cleaner when its window goes away;
// - the cleaner, which deletes the three temporary files.
//
// The normal start and the temporary copy settle the folders every other
// part uses, read the window settings, repair the registry marks of
// interrupted installs, create the shaped window hidden, load the script and
// run the message loop. The parts that belong to the script and install
// engines come in through MenuStarter and InstallControl, so this sequence
// is the same over every backend and in tests.
#pragma once

#include <memory>

#include "core/app_state.h"
#include "platform/platform.h"
#include "shell/command_line.h"
#include "shell/main_window.h"

namespace ostrel::shell {

// The steps of a start that other subsystems carry out.
class MenuStarter {
 public:
  virtual ~MenuStarter() = default;
  // Sums the registry marks up into InstalledState.
  virtual void ScanInstalledState() = 0;
  // Reads install.dat from ScriptFolder and starts the renderer and the
  // pointer thread; false after its own message when the file cannot be read.
  virtual bool LoadScript() = 0;
  // Starts the main script thread and returns once it reports ready; false
  // when it cannot be started.
  virtual bool StartMainScriptThread() = 0;
};

struct LaunchInput {
  // The text after the program name. On Linux: the program's arguments
  // joined by single blanks.
  Text commandLine;
  // The running executable in drive form ("D:\install"); its folder holds
  // the companions of a normal start.
  Path executablePath;
};

// The three files a start from a CD-ROM drive copies, the first being the
// executable itself.
inline constexpr const char* kIniFileName = "install.ini";
inline constexpr const char* kScriptFileName = "install.dat";
inline constexpr const char* kDebugIniFileName = "InstallDebug.ini";
inline constexpr const char* kResourceFolderName = "setup_res";

// How long the temporary copy waits for the disc instance to let go of the
// instance mutex before it runs without holding it, and how often it tries.
inline constexpr unsigned kMutexTakeOverMs = 10000;
inline constexpr unsigned kMutexTakeOverPollMs = 2;

// Window sizes outside 1..kMaxWindowSide are taken as the defaults (640 x
// 480): no screen has such a window, and the composition buffers must stay
// within what a picture may hold.
inline constexpr int kMaxWindowSide = 16384;

class Launcher {
 public:
  Launcher(AppState& app, graphics::LayerTable& layers, platform::Services& services, MenuStarter& menu,
           InstallControl& install);
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // Runs the role the command line asks for; returns the process exit code.
  int Run(const LaunchInput& input);

  // The main window's procedure, given to the window when it is created.
  MainWindowProcedure& WindowProcedure() { return procedure_; }
  // Whether this process holds the instance mutex now.
  bool HoldsInstanceMutex() const { return instanceMutex_ != nullptr; }

 private:
  // Each returns true to go on with the common steps, or false with the
  // exit code in exitCode.
  bool NormalStart(const LaunchInput& input, int& exitCode);
  bool TempCopyStart(const LaunchCommand& command, std::string_view executableName);
  void RelaunchFromTemp(std::string_view executableName);
  int CommonSteps();
  // The warning every fatal failure shows before the program ends.
  void Fatal(const char* utf8Message);
  // Tells the user when the key store had to repair itself.
  void TellKeyStoreRecovery();

  AppState& app_;
  platform::Services& services_;
  MenuStarter& menu_;
  std::unique_ptr<platform::NamedMutex> instanceMutex_;
  MainWindowProcedure procedure_;
};

}  // namespace ostrel::shell
