/*
 * Appends text lines to the report file and computes screen rectangles in the form those lines
 * carry. Both string forms start from ScreenRect, which adds a widget's allocation to the screen
 * origin of the window that allocation is relative to.
 */
#include "platform/gtk/control_report.h"

#include <fstream>

namespace ostrel::platform::gtk {

void ControlReport::Line(const std::string& line) {
  if (!Enabled()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Opened for appending and closed again on every call, before the lock is released, so whole
  // lines reach the file one after another and a reader can follow it while the program runs.
  std::ofstream out(path_, std::ios::app);
  out << line << '\n';
}

GdkRectangle ControlReport::ScreenRect(GtkWidget* widget) {
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  // An allocation is relative to the window its parent draws in: the
  // widget's own window's parent, or the window it shares.
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window != nullptr && gtk_widget_get_has_window(widget)) window = gdk_window_get_parent(window);
  int x = 0, y = 0;
  if (window != nullptr) gdk_window_get_origin(window, &x, &y);
  return {x + a.x, y + a.y, a.width, a.height};
}

std::string ControlReport::RowGeometry(GtkTreeView* view, int row, GtkTreeViewColumn* column) {
  const GdkRectangle origin = ScreenRect(GTK_WIDGET(view));
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  GdkRectangle cell;
  gtk_tree_view_get_background_area(view, path, column, &cell);
  gtk_tree_path_free(path);
  int x = 0, y = 0;
  // The cell area is relative to the tree's inner window, which scrolls; this turns it into widget
  // coordinates, to which the view's screen origin can be added.
  gtk_tree_view_convert_bin_window_to_widget_coords(view, cell.x, cell.y, &x, &y);
  return std::to_string(origin.x + x) + " " + std::to_string(origin.y + y) + " " +
         std::to_string(cell.width) + " " + std::to_string(cell.height);
}

std::string ControlReport::Geometry(GtkWidget* widget) {
  const GdkRectangle r = ScreenRect(widget);
  return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
         std::to_string(r.height);
}

}  // namespace ostrel::platform::gtk
