#include "shell/main_window.h"

#include "boxes/message_box.h"
#include "core/cp932.h"

namespace ostrel::shell {

void MainWindowProcedure::OnPress() {
  app_.ButtonPressed.store(1);
  app_.PointerWake.Notify();
  // The drag ends when the button is released; the move it makes clears the
  // press again, so a drag is never taken for a click.
  if (app_.MoveMode != 0) window_.BeginDrag();
}

void MainWindowProcedure::OnPointerMove() { app_.PointerWake.Notify(); }

void MainWindowProcedure::OnMove(int x, int y) {
  app_.ButtonPressed.store(0);
  app_.WindowPos.x.store(x);
  app_.WindowPos.y.store(y);
  // A window that moves under a resting pointer moves the pointer's client
  // position as well.
  app_.PointerWake.Notify();
}

bool MainWindowProcedure::OnClose() {
  if (install_.Uninstalling()) {
    const Text text = Msg(kUninstallCloseRefusal);
    boxes::Show(app_, ui_,
                {text.c_str(), kAppCaption, platform::BoxIcon::None, platform::BoxButtons::Ok, false});
    return false;
  }
  if (InstallUnderWay(app_.Install.load())) {
    install_.PromptStopInstall();
    return false;
  }
  // The renderer stops after its current pass (woken, should it be waiting
  // for a frame to draw); the main script thread leaves its loop and sends
  // the close again, which then destroys.
  app_.CloseRequested.store(1);
  layers_.WakeRenderer();
  clock_.SleepMs(10);
  std::uint8_t running = 1;
  if (app_.ScriptRunning.compare_exchange_strong(running, 0)) return false;
  return true;
}

void MainWindowProcedure::OnDestroy() {
  // The result of the start is not looked at: nothing could be done about
  // it with the window gone.
  if (!app_.ExitCommand.empty() && app_.QuitRequested.load() == 0) {
    processes_.Start(app_.ExitCommand.c_str(), "", nullptr);
  }
  instanceMutex_.reset();
  window_.PostQuit(0);
}

}  // namespace ostrel::shell
