// What the dialog tells the control report when it is shown, moved or
// closed (main thread).
#include "platform/gtk/gtk_dialog.h"

#include <string>

namespace ostrel::platform::gtk {

using resources::ControlKind;

// Writes the dialog's state as lines of text; OnMapped calls it for "shown" and "moved", Destroy
// for "closed". For "closed" the one line is enough, and the controls are not listed.
void GtkDialogHost::Report(const char* what) {
  if (!report_.Enabled() || window_ == nullptr) return;
  const std::string name(dialog_.name);
  report_.Line("dialog " + name + " " + what);
  if (std::string_view(what) == "closed") return;
  report_.Line("units " + std::to_string(baseX_) + " " + std::to_string(baseY_));
  int missing = 0;
  for (Control& c : controls_) {
    // Counted before the test below, so hidden controls and those with id -1 add to the total
    // though they get no line of their own.
    missing += MissingGlyphs(c);
    // An unmapped control has no place on the screen to report, and -1 does not tell one control
    // from another.
    if (c.tmpl->id == -1 || !gtk_widget_get_mapped(c.outer)) continue;
    report_.Line("control " + std::to_string(c.tmpl->id) + " " + ControlReport::Geometry(c.outer));
    if (c.rows != nullptr) ReportRows(c);
  }
  report_.Line("missing glyphs " + std::to_string(missing));
}

void GtkDialogHost::ReportRows(const Control& c) {
  // With no parent given, GTK counts the top-level rows, which in a list store are the rows
  // themselves.
  const int rows = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(c.rows), nullptr);
  for (int row = 0; row < rows; ++row) {
    report_.Line("row " + std::to_string(c.tmpl->id) + " " + std::to_string(row) + " " +
                 ControlReport::RowGeometry(GTK_TREE_VIEW(c.inner), row, c.columns[0]));
  }
}

int GtkDialogHost::MissingGlyphs(const Control& c) {
  const auto count = [&](const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0') return 0;
    // The layout is made from the control's own widget, so the count is for the font that this
    // control is drawn with.
    PangoLayout* layout = gtk_widget_create_pango_layout(c.inner, utf8);
    const int n = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    return n;
  };
  switch (c.tmpl->kind) {
    case ControlKind::Static:
      return count(gtk_label_get_text(GTK_LABEL(c.inner)));
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
      return count(std::string(c.tmpl->text).c_str());
    case ControlKind::ListView: {
      int n = 0;
      GtkTreeIter iter;
      for (gboolean ok = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(c.rows), &iter); ok;
           ok = gtk_tree_model_iter_next(GTK_TREE_MODEL(c.rows), &iter)) {
        for (int column = 0; column < 2; ++column) {
          gchar* cell = nullptr;
          // GTK hands out a copy of the string, which has to be freed here. A cell that was not
          // set comes back null, which count takes as no glyphs missing.
          gtk_tree_model_get(GTK_TREE_MODEL(c.rows), &iter, column, &cell, -1);
          n += count(cell);
          g_free(cell);
        }
      }
      return n;
    }
    case ControlKind::GroupBox:
    case ControlKind::Edit:
    case ControlKind::DropDownList:
      return 0;
  }
  return 0;
}

}  // namespace ostrel::platform::gtk
