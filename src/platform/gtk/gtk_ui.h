// Message boxes, template dialogs and the folder browser on a real display.
//
// Each may be asked for from any thread: it is built and shown on the main
// thread, owned by the main window when there is one, and the caller waits
// for the answer; the main thread keeps running its loop meanwhile (also
// when it is the caller), so the menu and every other thread go on. Texts
// arrive in CP932 and are shown converted.
#pragma once

#include <gtk/gtk.h>

#include "platform/gtk/control_report.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/main_thread.h"
#include "platform/platform.h"

namespace ostrel::platform::gtk {

class GtkUi final : public Ui {
 public:
  // Call on the main thread: installs the style the dialogs share.
  GtkUi(MainThread& main, GtkMainWindow& window, Files& files, ControlReport& report);
  ~GtkUi() override;
  GtkUi(const GtkUi&) = delete;
  GtkUi& operator=(const GtkUi&) = delete;

  // Warning, information or no icon; OK or Yes/No, No as the default when
  // asked. The close box of an OK box answers OK; a Yes/No box has none.
  BoxAnswer ShowMessageBox(const BoxRequest& request) override;
  int RunDialog(const resources::DialogTemplate& dialog, DialogHandler& handler) override;
  // The folder browser (folder_browser.h), opened at the nearest folder
  // that exists of path; the chosen folder comes back in drive form.
  bool BrowseFolder(const char* title, Text& path) override;
  // A window of its own with the document (CP932 text, shown converted) in
  // a read-only, scrollable monospace view; the menu goes on meanwhile and
  // the user closes it with its close box or Escape. False when the file
  // cannot be read.
  bool ShowDocument(const char* path) override;

 private:
  MainThread& main_;
  GtkMainWindow& window_;
  Files& files_;
  ControlReport& report_;
  GtkCssProvider* style_ = nullptr;
};

}  // namespace ostrel::platform::gtk
