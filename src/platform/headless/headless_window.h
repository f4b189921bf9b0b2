// The main window of a headless run: a fixed screen (OSTREL_SCREEN), a
// window that never moves, frames kept for `shot`, and presses and close
// requests that come from the automation script instead of a user.
//
// Events reach the core's window procedure (WindowEvents) on the thread
// that runs RunMessageLoop, one at a time, as on a real window. The pointer
// is outside the window until the script's first `move`. A press lands only
// on the window's client area within its region; it never drags the window
// (BeginDrag does nothing: a headless window does not move).
#pragma once

#include "platform/headless/stage.h"

namespace ostrel::platform::headless {

class HeadlessWindow final : public Window {
 public:
  explicit HeadlessWindow(Stage& stage) : stage_(stage) {}

  bool Create(const WindowSpec& spec, WindowEvents& events) override;
  void ScreenSize(int& width, int& height) override;
  int RunMessageLoop(const std::atomic<std::uint8_t>& appRunning) override;
  void WakeLoop() override;
  void PostQuit(int exitCode) override;
  void SendClose() override;
  void PostClose() override;
  void Restore() override;
  void Show() override;
  void Present(const FrameView& frame) override;
  bool CursorClientPos(int& x, int& y) override;
  void BeginDrag() override {}
  void EndDrag() override {}
  // For the automation runner: queues a press, a pointer motion or a close
  // request and returns its ticket (the event is handled once
  // stage.handledTicket reaches it). (stage.mutex held)
  std::uint64_t Queue(WindowEvent::Kind kind, int exitCode = 0);

 private:
  // Hands one event to the window procedure (stage.mutex not held).
  void Dispatch(const WindowEvent& event);

  Stage& stage_;
};

}  // namespace ostrel::platform::headless
