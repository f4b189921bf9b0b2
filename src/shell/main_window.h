// The main window's procedure: what the shaped menu window itself does.
//
// The window has no controls (the menu's buttons are regions the pointer
// thread tracks); its own behaviour is small: a press records a possible
// click and, with MOVE_MODE set, drags the window; a move clears that press
// and remembers the position; a press, a move and every motion of the
// pointer wake the pointer thread; a close request is refused while an uninstall
// runs, becomes the stop prompt while an install runs, and otherwise ends
// the script in an orderly way first: the first request stops the renderer
// and the main script thread, which posts the close again once it has left
// its loop, and only that second request lets the window go. When the
// window is destroyed it starts the cleaner (in the temporary copy's role),
// gives up the instance mutex and ends the message loop.
//
// The backend repaints the window from the last frame it was given, so
// painting needs nothing here.
#pragma once

#include <memory>

#include "core/app_state.h"
#include "graphics/layer_table.h"
#include "platform/platform.h"

namespace ostrel::shell {

// What the close handshake asks of the install engine.
class InstallControl {
 public:
  virtual ~InstallControl() = default;
  // `uninstalling` of the install job: an uninstall or rollback is pending
  // or running, and the window must not close.
  virtual bool Uninstalling() = 0;
  // Pauses the copy, asks whether to stop, and resumes or stops it; true
  // when the install is being stopped, false when the user chose to go on.
  virtual bool PromptStopInstall() = 0;
};

// "アンインストール中はゲームを終了しないでください" is shown for a close
// during an uninstall.
inline constexpr const char* kUninstallCloseRefusal = "アンインストール中はゲームを終了しないでください";

class MainWindowProcedure final : public platform::WindowEvents {
 public:
  // instanceMutex is the launch sequence's hold on the instance mutex; it
  // is released when the window is destroyed. The layer table is the
  // renderer's, woken by a close.
  MainWindowProcedure(AppState& app, graphics::LayerTable& layers, platform::Window& window, platform::Ui& ui,
                      platform::Processes& processes, platform::Clock& clock, InstallControl& install,
                      std::unique_ptr<platform::NamedMutex>& instanceMutex)
      : app_(app),
        layers_(layers),
        window_(window),
        ui_(ui),
        processes_(processes),
        clock_(clock),
        install_(install),
        instanceMutex_(instanceMutex) {}

  void OnPress() override;
  void OnPointerMove() override;
  void OnMove(int x, int y) override;
  bool OnClose() override;
  void OnDestroy() override;

 private:
  AppState& app_;
  graphics::LayerTable& layers_;
  platform::Window& window_;
  platform::Ui& ui_;
  platform::Processes& processes_;
  platform::Clock& clock_;
  InstallControl& install_;
  std::unique_ptr<platform::NamedMutex>& instanceMutex_;
};

}  // namespace ostrel::shell
