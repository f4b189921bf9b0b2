// The main window of the Windows build: a WS_POPUP window cut to the window
// region with SetWindowRgn, hidden until the renderer's first frame, painted
// with SetDIBitsToDevice from the last frame presented.
//
// Threads: the window is created and its messages are handled on the main
// thread, which runs the message loop; it sleeps until a message or
// WakeLoop comes. Present (the renderer) copies the
// frame under a small lock and invalidates the window, so WM_PAINT paints a
// whole frame. Show, Restore and PostQuit are posted to the main thread;
// SendClose sends WM_CLOSE and returns once it is handled. The pointer is
// read with GetCursorPos and ScreenToClient, from any thread; its moves over
// the window and its leaving it (WM_MOUSEMOVE, WM_MOUSELEAVE) are reported
// to the window procedure.
//
// A press with MOVE_MODE set drags the window: BeginDrag hands the press to
// the system as a press on the caption (ReleaseCapture, WM_NCLBUTTONDOWN
// with HTCAPTION), whose move loop ends when the button goes up; a click
// without motion moves nothing, so EndDrag has nothing to end.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace ostrel::platform::win32 {

class Win32Window final : public Window {
 public:
  // Called on the main thread, which runs the message loop.
  explicit Win32Window(HINSTANCE instance);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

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
  void BeginDrag() override;
  void EndDrag() override {}

  // The owner of boxes and dialogs: the main window once it exists.
  HWND Handle() const { return hwnd_.load(); }

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Paint(HWND hwnd);

  const HINSTANCE instance_;
  const DWORD mainThread_;
  const HANDLE wake_;           // an auto-reset event the loop waits on beside its messages
  bool trackingLeave_ = false;  // main thread: a WM_MOUSELEAVE is asked for
  std::atomic<HWND> hwnd_{nullptr};
  WindowEvents* events_ = nullptr;  // main thread
  HCURSOR cursor_ = nullptr;
  HICON icon_ = nullptr;
  bool cursorOwned_ = false;
  bool iconOwned_ = false;

  std::mutex frameMutex_;
  std::vector<std::uint8_t> frame_;  // rows padded to DWORDs, bottom-up (guarded by frameMutex_)
  int frameWidth_ = 0;               // guarded by frameMutex_
  int frameHeight_ = 0;              // guarded by frameMutex_
};

// The region as a GDI region (null for none, or when it cannot be made).
HRGN MakeRegion(const WindowRegion& region);

}  // namespace ostrel::platform::win32
