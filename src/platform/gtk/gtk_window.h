// The main window on a real display: an undecorated toplevel cut to the
// window region, hidden until the renderer's first frame.
//
// Threads: GTK is called on the main thread only. The renderer's Present
// converts the frame into a buffer of its own, then swaps it in under a
// small lock and schedules at most one repaint; the main thread swaps it out
// again and paints it in GTK's double-buffered draw, so a frame is never
// shown half-written. The pointer position is kept in an atomic by the
// motion and crossing events, so the pointer thread reads it without GTK;
// each change is reported to the window procedure, which wakes that thread.
//
// The window procedure (WindowEvents) is called on the main thread: a
// left-button press, a change of the window's screen position, a close
// request (the window manager's close or Alt+F4), the destruction. A press
// with MOVE_MODE set arms a drag that starts at the first motion with the
// button held, so a click on a menu button (which the pointer thread ends
// with EndDrag within a millisecond) never moves the window.
//
// The shape: the X Shape extension cuts the window to the region (outside
// and in its holes the desktop shows and clicks fall through). On a
// compositing display the window also gets an alpha channel, transparent
// outside the region, with the input region set to the region.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/gtk/main_thread.h"
#include "platform/platform.h"

namespace ostrel::platform::gtk {

class GtkMainWindow final : public Window {
 public:
  GtkMainWindow(MainThread& main, Files& files);
  ~GtkMainWindow() override;
  GtkMainWindow(const GtkMainWindow&) = delete;
  GtkMainWindow& operator=(const GtkMainWindow&) = delete;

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
  void EndDrag() override;

  // The window as the owner of boxes and dialogs, or null (main thread).
  GtkWindow* Owner() const;
  bool OwnerShown() const;

 private:
  struct Frame {
    std::vector<std::uint32_t> pixels;  // xRGB, top-down, width * height
    int width = 0;
    int height = 0;
  };

  // Main thread.
  void Close();
  void TakeFrame();
  void Forget();
  void PointerAt(double x, double y);
  // Stores the packed pointer and tells the window procedure when it moved.
  void PointerTo(std::uint64_t packed);
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static void OnDestroy(GtkWidget*, gpointer self);

  MainThread& main_;
  Files& files_;

  // Main thread only.
  WindowEvents* events_ = nullptr;
  GtkWidget* window_ = nullptr;
  cairo_region_t* shape_ = nullptr;              // none: rectangular
  bool alpha_ = false;                           // an ARGB visual on a compositing display
  Frame front_;                                  // what draw paints
  std::optional<std::pair<int, int>> position_;  // last reported screen position
  guint pressButton_ = 0;
  double pressRootX_ = 0, pressRootY_ = 0;

  // The renderer's side of the frame hand-over.
  std::mutex presentMutex_;  // one Present at a time
  Frame staging_;            // guarded by presentMutex_
  std::mutex frameMutex_;
  Frame pending_;               // guarded by frameMutex_
  bool hasPending_ = false;     // guarded by frameMutex_
  bool repaintQueued_ = false;  // guarded by frameMutex_

  // The pointer in client coordinates, x in the high half and y in the low
  // half (each a 32-bit two's complement number); kNoPointer, a position no
  // window has, when it is not over the window.
  static constexpr std::uint64_t kNoPointer = 0x8000000080000000u;
  std::atomic<std::uint64_t> pointer_{kNoPointer};
  std::atomic<bool> dragArmed_{false};
  std::atomic<bool> quit_{false};
  std::atomic<int> exitCode_{0};
};

}  // namespace ostrel::platform::gtk
