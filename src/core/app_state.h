// AppState: the application state every subsystem shares.
//
// One instance, owned by the App and handed by reference to whoever needs it.
// Flags and counters that threads share are atomics written whole by one side
// and polled by the other; the text fields are set at start-up, before any
// other thread exists, and only read afterwards.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "core/install_progress.h"
#include "core/text.h"
#include "core/wake_signal.h"

namespace ostrel {

// A rectangle of the window's client area: left, top, right, bottom, right
// and bottom exclusive.
struct ClientRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// One title of the product as install.ini describes it, with the status
// bytes the install and uninstall dialogs leave for the engine. Sizes are in
// units of 1000 bytes. The meaning of the status bytes changes with the
// phase of the flow (see the title table's readers in dialogs/).
struct GameEntry {
  std::int32_t gameNo = 0;
  Text sectionName;
  Text title;
  Text folder;
  std::uint32_t gameSize = 0;
  std::uint32_t voiceSize = 0;
  std::uint32_t bgmSize = 0;
  std::uint8_t gameStatus = 0;
  std::uint8_t voiceStatus = 0;
  std::uint8_t bgmStatus = 0;
};

inline constexpr std::size_t kMaxTitles = 10;

// The status byte the dialogs leave for the engine on a part that is to be
// installed, uninstalled or rolled back.
inline constexpr std::uint8_t kPartSelected = 1;
inline bool Selected(std::uint8_t status) { return status == kPartSelected; }
inline bool AnyPartSelected(const GameEntry& title) {
  return Selected(title.gameStatus) || Selected(title.voiceStatus) || Selected(title.bgmStatus);
}

// How the install menu installs (the low byte of Install_Mode): a value
// without a button of its own installs nothing.
enum class InstallMode : std::uint8_t { Normal = 0, Full = 1, Custom = 2 };

// What the pointer-tracking thread does with the regions.
enum class PointerMode : std::uint8_t {
  Tracking = 0,
  SuspendRequested = 1,
  Suspended = 2,  // regions are ignored, clicks are dropped
};

// Where the install flow is. The menu script reads it as the busy byte of
// the system (InstallBusyByte): 0 idle, 2 confirmed, 1 from the drive check
// until the install has ended.
enum class InstallPhase : std::uint8_t {
  Idle,
  // The user confirmed the install menu; the disc is still to be asked for.
  Confirmed,
  // The destination drive is being checked and the progress reset.
  CheckingDrive,
  // PrepareInstall is done: RunInstall may start.
  Ready,
  // RunInstall works.
  Running,
};

inline std::uint8_t InstallBusyByte(InstallPhase phase) {
  switch (phase) {
    case InstallPhase::Idle:
      return 0;
    case InstallPhase::Confirmed:
      return 2;
    case InstallPhase::CheckingDrive:
    case InstallPhase::Ready:
    case InstallPhase::Running:
      return 1;
  }
  return 0;
}
// An install is prepared or running: a close asks whether to stop it, and
// the install menu does not open again.
inline bool InstallUnderWay(InstallPhase phase) { return InstallBusyByte(phase) == 1; }
// PrepareInstall has left the job for RunInstall, or RunInstall works.
inline bool InstallPrepared(InstallPhase phase) {
  return phase == InstallPhase::Ready || phase == InstallPhase::Running;
}

struct AppState {
  // Folders and paths (CP932, no trailing backslash).
  Path ProgramFolder;
  Path SourceFolder;
  Path ScriptFolder;
  Path IniFolder;
  Path ResourceFolder;
  Path IniPath;
  Path DebugIniPath;
  Path InstallFolder;
  Path ExitCommand;
  Text AppTitle;

  // The main window's client area, (0, 0, wnd_siz_x, wnd_siz_y); every
  // composition buffer and layer work buffer has its size.
  ClientRect WindowRect{0, 0, 640, 480};
  // 0 until the renderer shows the main window after its first frame.
  std::atomic<std::uint8_t> WindowShown{0};

  // Run and ready flags.
  std::atomic<std::uint8_t> AppRunning{1};
  std::atomic<std::uint8_t> ScriptRunning{1};
  std::atomic<std::uint8_t> CloseRequested{0};
  std::atomic<std::uint8_t> ScriptThreadReady{0};
  std::atomic<std::uint8_t> RendererReady{0};
  std::atomic<std::uint8_t> PointerThreadReady{0};
  std::atomic<std::uint8_t> PointerThreadStop{0};

  // A dialog or message box of ours is up (starts as 1: the main script
  // thread clears it when it starts).
  std::atomic<std::uint8_t> ModalBoxUp{1};
  std::atomic<std::uint8_t> SpawnBusy{0};
  std::atomic<InstallPhase> Install{InstallPhase::Idle};

  // 0 nothing installed, 1 all installed, 2 partly.
  std::atomic<std::uint8_t> InstalledState{0};

  // The titles of install.ini and what the dialogs chose of them; written by
  // the dialogs on the script thread that runs them, read by the engine on
  // the same thread afterwards.
  std::array<GameEntry, kMaxTitles> TitleTable{};
  std::int32_t TitleCount = 0;
  // The free room of the install's drive in units of 1000 bytes, the
  // install's mode and how far it is.
  std::atomic<std::uint32_t> FreeUnits{0};
  ostrel::InstallMode InstallMode = ostrel::InstallMode::Normal;
  InstallProgress Progress;
  // The install menu's folders: the Windows folder's drive root ("C:\"),
  // under whose Program Files the menu proposes to install, and INSTALL_PATH
  // (starting with a backslash), appended to the folder the user chooses.
  Path WindowsDriveRoot;
  Path InstallSubfolder;
  // The file-name ending (at most 3 characters, lower case) of the save
  // files an uninstall keeps; empty: they go with everything else.
  Text SaveFileKeep;

  // Pointer regions. ButtonPressed: set by the main window on a left-button
  // press, cleared when the window moves, taken by the pointer-tracking
  // thread.
  // HotRegionCount: regions of the engine's table in use.
  std::atomic<std::uint8_t> ButtonPressed{0};
  std::atomic<ostrel::PointerMode> PointerMode{ostrel::PointerMode::Tracking};
  std::atomic<std::uint8_t> HotRegionCount{0};
  // The pointer-tracking thread sleeps on this while nothing it looks at
  // changes: notified after every write of the three above and of
  // PointerThreadStop, whenever the pointer moves over the window or leaves
  // it, and when a handler thread the tracker started begins its first step
  // and when it ends.
  WakeSignal PointerWake;

  // Launch and window shell. MoveMode is MOVE_MODE (not 0: a press on the
  // window drags it); WindowPos is the window's screen position, written by
  // the window procedure on every move; QuitRequested is set when the user
  // quits at the disc check, and then no cleaner is started at the end.
  std::uint8_t MoveMode = 1;
  struct ScreenPoint {
    std::atomic<std::int32_t> x{0};
    std::atomic<std::int32_t> y{0};
  };
  ScreenPoint WindowPos;
  std::atomic<std::uint8_t> QuitRequested{0};
  // The drive dialog: the accepted CD-ROM drive ("d:") or empty, the
  // selection seen at the previous notification of the list, and the file
  // pattern the list is filled with.
  Text SelectedDrive;
  Text PreviousDrive;
  Text DriveListSpec = Text::Cut("*.*");
};

// The titles of the table in use: the first TitleCount, never more than the
// table holds.
inline std::span<GameEntry> TitlesInUse(AppState& app) {
  return {app.TitleTable.data(), static_cast<std::size_t>(std::clamp<std::int32_t>(
                                     app.TitleCount, 0, static_cast<std::int32_t>(kMaxTitles)))};
}
inline std::span<const GameEntry> TitlesInUse(const AppState& app) {
  return TitlesInUse(const_cast<AppState&>(app));
}

// The caption of every message box, the window class and the instance mutex.
inline constexpr const char* kAppCaption = "Ostrel_Install";

}  // namespace ostrel
