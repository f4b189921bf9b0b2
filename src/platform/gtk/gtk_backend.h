// The GTK backend (OSTREL_PLATFORM=gtk): the program on a real X display.
// The files, the key store, the clock and the processes are the Linux ones;
// the window, the message boxes, the dialogs and the folder browser are GTK.
//
// What main() does with it, on the main thread (as with the headless backend):
//   auto backend = GtkBackend::FromEnvironment(error);   // null: print error, exit 3
//   backend->Started(role, commandLine);                 // nothing to record here
//   ... run the program on backend->services() ...
//   backend->LoopEnded();   // after the launch sequence, before the App goes
//   return backend->Finish(exitCode);                    // the code as it is
// LoopEnded tells threads still waiting for a box or a dialog that none will
// come, so the App can stop them; the GTK calls end there.
//
// OSTREL_GTK_CONTROLS names a file that receives the screen positions of
// the controls of every box and dialog shown (for tests; see
// control_report.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/gtk/control_report.h"
#include "platform/gtk/gtk_ui.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/main_thread.h"
#include "platform/linux/linux_services.h"
#include "platform/pango/pango_fonts.h"

namespace ostrel::platform::gtk {

class GtkBackend {
 public:
  // Opens the display (DISPLAY) and builds the services from the
  // environment: the drive map (OSTREL_DRIVES), the key store
  // (OSTREL_REGISTRY), the lock folder. None with a message when the display
  // cannot be opened, a setting is malformed or a file cannot be opened.
  static std::unique_ptr<GtkBackend> FromEnvironment(std::string& error);

  GtkBackend(std::unique_ptr<LinuxServices> base, std::string controlReport);
  ~GtkBackend();
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  Services& services() { return services_; }
  GtkMainWindow& window() { return window_; }

  // A real display keeps no transcript: the start is not recorded.
  void Started(std::string_view /*role*/, const char* /*commandLine*/) {}
  void LoopEnded() { main_.Close(); }
  int Finish(int exitCode) { return exitCode; }

 private:
  MainThread main_;
  ControlReport report_;
  std::unique_ptr<LinuxServices> base_;
  GtkMainWindow window_;
  GtkUi ui_;
  PangoFonts fonts_;
  NoNotes notes_;  // the screen shows what the layers hold
  Services services_;
};

}  // namespace ostrel::platform::gtk
