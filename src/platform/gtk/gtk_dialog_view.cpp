// The dialog's DialogView calls, carried out on the main thread.
#include "platform/gtk/gtk_dialog.h"

#include <algorithm>

#include "core/cp932.h"
#include "platform/shared/drop_down.h"
#include "platform/shared/path_ellipsis.h"

namespace ostrel::platform::gtk {

using resources::ControlKind;
using resources::kPathEllipsis;
using resources::kSorted;
namespace {

// A null string is taken as empty, so the callers below can pass their arguments on unchecked.
std::string Utf8(const char* cp932) { return Cp932ToUtf8Lossy(cp932 != nullptr ? cp932 : ""); }

// Null counts as empty here too, since GTK gives null for a frame without a label and for a list
// cell that was not set.
Text Cp932(const char* utf8) {
  std::string out;
  Utf8ToCp932(utf8 != nullptr ? utf8 : "", out);
  return Text::Cut(out);
}

}  // namespace

// The index GTK gives is looked up in entries, so entries and the combo's list must have the same
// order and length. With nothing selected the index is -1 and an empty Text is returned.
Text GtkDialogHost::SelectedEntry(const Control& c) {
  // The entry as it was added (CP932), not the converted text shown.
  const int active = gtk_combo_box_get_active(GTK_COMBO_BOX(c.inner));
  if (active < 0 || static_cast<std::size_t>(active) >= c.entries.size()) return Text();
  return Text::Cut(c.entries[static_cast<std::size_t>(active)]);
}

// Sets the text the way the control's kind shows it; an unknown id changes nothing. The lambda may
// still read text on the main thread, because Quietly waits for it to finish.
void GtkDialogHost::SetItemText(int id, const char* text) {
  const std::string utf8 = Utf8(text);
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr) return;
    switch (c->tmpl->kind) {
      case ControlKind::PushButton:
      case ControlKind::DefaultPushButton:
      case ControlKind::RadioButton:
      case ControlKind::CheckBox:
        gtk_button_set_label(GTK_BUTTON(c->inner), MnemonicLabel(utf8).c_str());
        break;
      case ControlKind::GroupBox:
        gtk_frame_set_label(GTK_FRAME(c->inner), utf8.c_str());
        break;
      case ControlKind::Static:
        // Keeps the caller's own bytes, because a label with path ellipsis may show a shortened
        // path, and GetItemText has to return the whole one.
        c->fullText = text != nullptr ? text : "";
        ShowStaticText(*c, utf8);
        break;
      case ControlKind::Edit:
        gtk_entry_set_text(GTK_ENTRY(c->inner), utf8.c_str());
        break;
      case ControlKind::DropDownList:
      // Neither has a text of its own; their contents go through the Combo and List calls.
      case ControlKind::ListView:
        break;
    }
  });
}

Text GtkDialogHost::GetItemText(int id) {
  Text out;
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr) return;
    switch (c->tmpl->kind) {
      case ControlKind::PushButton:
      case ControlKind::DefaultPushButton:
      case ControlKind::RadioButton:
      case ControlKind::CheckBox: {
        // The label as the template writes it, with "&" for the mnemonic.
        std::string label;
        // Undoes MnemonicLabel on the label GTK holds: "Save__as _Now & then" comes back as
        // "Save_as &Now && then". Looking at p[1] is fine on the last character too, as it is then
        // the terminating zero.
        for (const char* p = gtk_button_get_label(GTK_BUTTON(c->inner)); p != nullptr && *p != '\0'; ++p) {
          if (*p == '_' && p[1] == '_') {
            label.push_back('_');
            ++p;
          } else if (*p == '_') {
            label.push_back('&');
          } else if (*p == '&') {
            label += "&&";
          } else {
            label.push_back(*p);
          }
        }
        out = Cp932(label.c_str());
        break;
      }
      case ControlKind::GroupBox:
        out = Cp932(gtk_frame_get_label(GTK_FRAME(c->inner)));
        break;
      case ControlKind::Static:
        // The label may hold the shortened path, so fullText is returned for that style, as it was
        // given and without a conversion there and back.
        out = (c->tmpl->style & kPathEllipsis) != 0 ? Text::Cut(c->fullText)
                                                    : Cp932(gtk_label_get_text(GTK_LABEL(c->inner)));
        break;
      case ControlKind::Edit:
        out = Cp932(gtk_entry_get_text(GTK_ENTRY(c->inner)));
        break;
      case ControlKind::DropDownList:
        out = SelectedEntry(*c);
        break;
      case ControlKind::ListView:
        break;
    }
  });
  return out;
}

// GTK emits "clicked" when code changes a toggle button, also for the radio button that loses its
// check. Inside Quietly these do not reach the handler as commands.
void GtkDialogHost::SetCheck(int id, bool checked) {
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr) return;
    if (c->tmpl->kind == ControlKind::RadioButton) {
      GtkToggleButton* button = GTK_TOGGLE_BUTTON(c->inner);
      if (checked) {
        gtk_toggle_button_set_active(button, TRUE);
      } else if (gtk_toggle_button_get_active(button)) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->noCheck), TRUE);
      }
    } else if (c->tmpl->kind == ControlKind::CheckBox) {
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->inner), checked ? TRUE : FALSE);
    }
  });
}

// Reading goes through Quietly as well, for the main thread and the window check. The answer is
// false for an unknown id or a control that holds no check.
bool GtkDialogHost::GetCheck(int id) {
  bool checked = false;
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr) return;
    if (c->tmpl->kind == ControlKind::RadioButton || c->tmpl->kind == ControlKind::CheckBox) {
      checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->inner)) != FALSE;
    }
  });
  return checked;
}

void GtkDialogHost::ShowItem(int id, bool shown) {
  Quietly([&] {
    // Acts on outer, so a frame or scroller disappears together with the control inside it.
    if (Control* c = Find(id)) gtk_widget_set_visible(c->outer, shown ? TRUE : FALSE);
  });
}

void GtkDialogHost::EnableItem(int id, bool enabled) {
  Quietly([&] {
    // A widget inside an insensitive container is insensitive too, so outer is enough for wrapped
    // controls.
    if (Control* c = Find(id)) gtk_widget_set_sensitive(c->outer, enabled ? TRUE : FALSE);
  });
}

void GtkDialogHost::ListClear(int id) {
  Quietly([&] {
    Control* c = Find(id);
    if (c != nullptr && c->rows != nullptr) gtk_list_store_clear(c->rows);
  });
}

// With three rows in the list, row 1 is replaced, while row 7 or row -1 is added as row 3. The
// caller cannot leave a gap.
void GtkDialogHost::ListSetRow(int id, int row, const char* col0, const char* col1) {
  const std::string a = Utf8(col0);
  const std::string b = Utf8(col1);
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr || c->rows == nullptr) return;
    GtkTreeIter iter;
    // A row that exists is replaced; any other goes at the end.
    if (row < 0 || !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(c->rows), &iter, nullptr, row)) {
      gtk_list_store_append(c->rows, &iter);
    }
    gtk_list_store_set(c->rows, &iter, 0, a.c_str(), 1, b.c_str(), -1);
  });
}

// The rows below move up by one. Deleting 0 and then 1 from a list of three removes the first and
// the third, so several rows are best deleted from the end.
void GtkDialogHost::ListDeleteRow(int id, int row) {
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr || c->rows == nullptr || row < 0) return;
    GtkTreeIter iter;
    if (gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(c->rows), &iter, nullptr, row)) {
      gtk_list_store_remove(c->rows, &iter);
    }
  });
}

void GtkDialogHost::ListSetCell(int id, int row, int column, const char* text) {
  const std::string utf8 = Utf8(text);
  Quietly([&] {
    Control* c = Find(id);
    GtkTreeIter iter;
    // The order of the tests counts: the lookup comes last because it needs a list and a row that
    // is not negative, and it fills iter for the call below. Unlike ListSetRow, a missing row is
    // not added.
    if (c == nullptr || c->rows == nullptr || row < 0 || column < 0 || column > 1 ||
        !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(c->rows), &iter, nullptr, row)) {
      return;
    }
    gtk_list_store_set(c->rows, &iter, column, utf8.c_str(), -1);
  });
}

Text GtkDialogHost::ListCell(int id, int row, int column) {
  Text out;
  Quietly([&] {
    Control* c = Find(id);
    GtkTreeIter iter;
    if (c == nullptr || c->rows == nullptr || row < 0 || column < 0 || column > 1 ||
        !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(c->rows), &iter, nullptr, row)) {
      return;
    }
    gchar* cell = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(c->rows), &iter, column, &cell, -1);
    // Converted before the copy from the model is freed. Where the row or column does not exist,
    // out keeps its default value.
    out = Cp932(cell);
    g_free(cell);
  });
  return out;
}

// The width is in pixels and is not scaled by the base units. Naming either column shows the
// headers for both, which leaves less height for rows, so ListRowsPerPage can give a smaller
// number afterwards.
void GtkDialogHost::ListSetColumn(int id, int column, const char* title, int widthPixels) {
  const std::string utf8 = Utf8(title);
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr || c->rows == nullptr || column < 0 || column > 1) return;
    GtkTreeViewColumn* col = c->columns[static_cast<std::size_t>(column)];
    gtk_tree_view_column_set_title(col, utf8.c_str());
    // The fixed width applies only with fixed sizing, and a column left expanding would still grow
    // past it.
    gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(col, widthPixels);
    gtk_tree_view_column_set_expand(col, FALSE);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(c->inner), TRUE);
  });
}

int GtkDialogHost::ListRowsPerPage(int id) {
  int rows = 0;
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr || c->rows == nullptr) return;
    // Measured from the list's size in the template and the heights of its
    // header and of a row in its font, so that it holds before the dialog
    // is on the screen.
    GtkWidget* view = c->inner;
    // The list of cells is the caller's to free, but the renderers in it belong to the column.
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(c->columns[0]));
    int rowHeight = 0;
    if (cells != nullptr) {
      gtk_cell_renderer_get_preferred_height(GTK_CELL_RENDERER(cells->data), view, nullptr, &rowHeight);
      g_list_free(cells);
    }
    gint separator = 0;
    gtk_widget_style_get(view, "vertical-separator", &separator, nullptr);
    int header = 0;
    // Hidden headers take no space, so header stays 0 until a column has been named.
    if (gtk_tree_view_get_headers_visible(GTK_TREE_VIEW(view))) {
      gtk_widget_get_preferred_height(gtk_tree_view_column_get_button(c->columns[0]), nullptr, &header);
    }
    const int frame = 2;
    // Counts whole rows: a list 200 pixels high with a header of 24, rows of 18 and a separator of
    // 2 holds (200 - 4 - 24) / 20 = 8. The test keeps a zero row height from being a divisor, and
    // max turns a list smaller than its header into 0 rows.
    if (rowHeight + separator > 0)
      rows = std::max(0, (c->height - 2 * frame - header) / (rowHeight + separator));
  });
  return rows;
}

// The widget's list and entries are emptied together, or SelectedEntry would pair an index with an
// old entry.
void GtkDialogHost::ComboClear(int id) {
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr || c->tmpl->kind != ControlKind::DropDownList) return;
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(c->inner));
    c->entries.clear();
  });
}

// Keeps the caller's bytes next to the converted text, since the conversion is lossy and
// SelectedEntry has to return the entry as it was added.
void GtkDialogHost::ComboAdd(int id, const char* entry) {
  const std::string cp932 = entry != nullptr ? entry : "";
  const std::string utf8 = Utf8(entry);
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr || c->tmpl->kind != ControlKind::DropDownList) return;
    // One index serves both inserts, which keeps entries and the widget's list in step. The style
    // decides whether the place is sought by sort order.
    const std::size_t at = DropDownInsertIndex(c->entries, cp932, (c->tmpl->style & kSorted) != 0);
    c->entries.insert(c->entries.begin() + static_cast<std::ptrdiff_t>(at), cp932);
    gtk_combo_box_text_insert_text(GTK_COMBO_BOX_TEXT(c->inner), static_cast<gint>(at), utf8.c_str());
  });
}

Text GtkDialogHost::ComboSelection(int id) {
  Text out;
  Quietly([&] {
    Control* c = Find(id);
    // The kind is checked first because SelectedEntry treats the widget as a combo box.
    if (c != nullptr && c->tmpl->kind == ControlKind::DropDownList) out = SelectedEntry(*c);
  });
  return out;
}

bool GtkDialogHost::PointerOver(int id) {
  bool over = false;
  Quietly([&] {
    Control* c = Find(id);
    // A control that is not on the screen has no rectangle to test, so the answer stays false.
    if (c == nullptr || !gtk_widget_get_mapped(c->outer)) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window_)));
    if (pointer == nullptr) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    const GdkRectangle r = ControlReport::ScreenRect(c->outer);
    // The right and bottom edges are outside: with r.x = 10 and a width of 5, x from 10 to 14 is
    // over the control, so neighbours that touch do not both count.
    over = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
  });
  return over;
}

// Centres the dialog over a rectangle by its natural size, as it may not have been shown yet. Over
// x = 100 and width 800, a dialog 300 wide goes to 100 + (800 - 300) / 2 = 350; one wider than the
// rectangle sticks out on both sides.
void GtkDialogHost::CenterOver(int x, int y, int width, int height) {
  Quietly([&] {
    GtkRequisition natural{0, 0};
    gtk_widget_get_preferred_size(window_, nullptr, &natural);
    // Takes back the centring that Build asked for, which could otherwise override the move when
    // the window is shown.
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_NONE);
    gtk_window_move(GTK_WINDOW(window_), x + (width - natural.width) / 2, y + (height - natural.height) / 2);
  });
}

// A period of 0 or less stops the timer. The old source is removed before a new one is added, so
// one at most runs. A tick already in the mailbox still reaches the handler after a stop.
void GtkDialogHost::SetTimer(int periodMs) {
  Quietly([&] {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = periodMs > 0 ? g_timeout_add(static_cast<guint>(periodMs), &GtkDialogHost::OnTimer, this) : 0;
  });
}

// Called on the main thread from inside a change. Without the path style the label wraps by itself
// and gets the text as it is.
void GtkDialogHost::ShowStaticText(Control& c, const std::string& utf8) {
  GtkLabel* label = GTK_LABEL(c.inner);
  if ((c.tmpl->style & kPathEllipsis) == 0) {
    gtk_label_set_text(label, utf8.c_str());
    return;
  }
  // One layout in the label's own font serves for the measurements ShortenPath asks for; a
  // different font would give a path that is cut too short or does not fit.
  PangoLayout* layout = gtk_widget_create_pango_layout(c.inner, nullptr);
  const auto width = [&](std::string_view s) {
    // The length is passed along because a string_view need not end in a zero.
    pango_layout_set_text(layout, s.data(), static_cast<int>(s.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    return w;
  };
  gtk_label_set_text(label, ShortenPath(utf8, c.width, width).c_str());
  g_object_unref(layout);
}

}  // namespace ostrel::platform::gtk
