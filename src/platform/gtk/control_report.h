// Where the controls of the GTK backend are on the screen, for tests that
// click them, and what its boxes say, for ./run demo, which tells the user
// which disc the menu asks for (OSTREL_GTK_CONTROLS names the file; unset:
// nothing is written).
//
// A test cannot ask GTK where a button of a message box or a drop-down list
// of a dialog lies, and guessing from a theme is fragile; so whenever a box
// or a dialog is mapped the backend appends its controls, in screen
// coordinates, one per line:
//   box "CAPTION" shown          dialog NAME shown
//   text "TEXT"                  (the box's text, a line break as \n)
//   button ok|yes|no X Y W H     units BASEX BASEY      (the font's base units)
//                                control ID X Y W H
//                                row ID N X Y W H       (row N of list view ID, its first column)
//                                missing glyphs N       (characters its fonts lack)
//   box "CAPTION" closed         dialog NAME closed
// and the folder browser's lines (folder_browser.h).
#pragma once

#include <gtk/gtk.h>

#include <mutex>
#include <string>

namespace ostrel::platform::gtk {

class ControlReport {
 public:
  explicit ControlReport(std::string path) : path_(std::move(path)) {}
  bool Enabled() const { return !path_.empty(); }
  void Line(const std::string& line);
  // "X Y W H" of a mapped widget in screen coordinates (main thread).
  static std::string Geometry(GtkWidget* widget);
  static GdkRectangle ScreenRect(GtkWidget* widget);
  // "X Y W H" of the top-level row `row` of a tree view, in its column
  // `column`, in screen coordinates (main thread).
  static std::string RowGeometry(GtkTreeView* view, int row, GtkTreeViewColumn* column);

 private:
  const std::string path_;
  std::mutex mutex_;
};

}  // namespace ostrel::platform::gtk
