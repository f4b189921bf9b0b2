// The dialog's layout: its window, font, base units and controls placed
// from the template (main thread).
#include "platform/gtk/gtk_dialog.h"

#include <string>

#include "platform/gtk/window_frame.h"
#include "platform/pango/font_faces.h"

namespace ostrel::platform::gtk {

using resources::ControlKind;
using resources::ControlTemplate;
using resources::kAlignCenter;
using resources::kAlignRight;
using resources::kGroupStart;
using resources::kHidden;
using resources::kPathEllipsis;
using resources::kReadOnly;
using resources::kStaticEdge;
using resources::kSunken;
using resources::kVCenter;
namespace {

// The dialog's font as a CSS font-family value (each family quoted).
std::string CssFontFamilies(std::string_view utf8Face) {
  // The order of the families is kept, since CSS tries them from left to right: families A and B
  // give "A", "B", both in quotes.
  std::string css;
  for (const std::string& family : FontFamiliesFor(utf8Face)) {
    if (!css.empty()) css += ", ";
    css += "\"" + family + "\"";
  }
  return css;
}

// Pixels of a point size on the 96-dpi screen the products were made for.
int PointsToPixels(int points) {
  // A missing size gets 12 pixels, the same as 9 points. Half the divisor is added to round to the
  // nearest pixel: 9 points are (864 + 36) / 72 = 12, and 10 points are (960 + 36) / 72 = 13.
  if (points <= 0) return 12;
  return (points * 96 + 36) / 72;
}

// The base units of a font: the average width of the 52 Latin letters and
// the height of a line, as Windows computes them for a dialog font.
void BaseUnits(GtkWidget* widget, const std::string& families, int pixels, int& baseX, int& baseY) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, families.c_str());
  // An absolute size is in device pixels times PANGO_SCALE, so the screen's resolution does not
  // enter, and the letters measured match the px size in the window's CSS.
  pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
  PangoLayout* layout =
      gtk_widget_create_pango_layout(widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  pango_layout_set_font_description(layout, font);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  PangoFontMetrics* metrics = pango_context_get_metrics(pango_layout_get_context(layout), font, nullptr);
  // Ascent and descent are added in Pango units and rounded once; rounding them apart could make
  // the line a pixel off.
  const int line =
      PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  g_object_unref(layout);
  pango_font_description_free(font);
  // This is the width divided by 52, rounded to nearest in whole numbers: 338 pixels give 338 / 26
  // = 13, then (13 + 1) / 2 = 7 for an average of 6.5. If the text measures as nothing, half the
  // font size stands in, so that controls do not collapse to zero width.
  baseX = width > 0 ? (width / 26 + 1) / 2 : pixels / 2;
  baseY = line > 0 ? line : pixels;
}

}  // namespace

// A horizontal unit is a quarter of the base width, and the 2 rounds to nearest: 50 units at base
// 7 are (350 + 2) / 4 = 88 pixels.
int DialogUnitsToPixelsX(int units, int baseX) { return (units * baseX + 2) / 4; }
// A vertical unit is an eighth of the base height, and the 4 rounds to nearest: 14 units at base
// 15 are (210 + 4) / 8 = 26 pixels.
int DialogUnitsToPixelsY(int units, int baseY) { return (units * baseY + 4) / 8; }

// Works byte by byte, which is sound for UTF-8 because "&" and "_" do not occur inside a longer
// sequence. "A_B && &C" becomes "A__B & _C". GetItemText turns a label back the other way, so the
// two must change together.
std::string MnemonicLabel(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '_') {
      out += "__";
    } else if (c == '&' && i + 1 < utf8.size() && utf8[i + 1] == '&') {
      out.push_back('&');
      ++i;
    } else if (c == '&') {
      out.push_back('_');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Leaves the window hidden; Run shows it after the handler's OnInit. The base units have to be
// known before the controls are placed, since positions and sizes are computed from them.
void GtkDialogHost::Build() {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = w;
  GtkWindow* win = GTK_WINDOW(w);
  const std::string caption(dialog_.caption);
  gtk_window_set_title(win, caption.c_str());
  gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_modal(win, TRUE);
  if (owner_ != nullptr) gtk_window_set_transient_for(win, owner_);
  gtk_window_set_position(win, dialog_.centered ? GTK_WIN_POS_CENTER : GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_resizable(win, FALSE);
  GtkStyleContext* style = gtk_widget_get_style_context(w);
  gtk_style_context_add_class(style, "ostrel-dialog");

  // The font is inherited by every control of the window.
  const int pixels = PointsToPixels(dialog_.fontPoints);
  const std::string css = "* { font-family: " + CssFontFamilies(dialog_.fontFace) +
                          "; font-size: " + std::to_string(pixels) + "px; }";
  font_ = gtk_css_provider_new();
  gtk_css_provider_load_from_data(font_, css.c_str(), -1, nullptr);
  // The provider is added to this window's style context and not to the screen, so other windows
  // keep their fonts. Controls get the font because CSS hands font properties down to children.
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(font_), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  SetTitleBar(win, caption, dialog_.closeBox);

  int baseX = 0, baseY = 0;
  BaseUnits(w, FontFamilyList(dialog_.fontFace), pixels, baseX, baseY);
  // Kept for the control report, which writes them out with the geometry.
  baseX_ = baseX;
  baseY_ = baseY;

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, DialogUnitsToPixelsX(dialog_.width, baseX),
                              DialogUnitsToPixelsY(dialog_.height, baseY));
  gtk_container_add(GTK_CONTAINER(w), fixed);
  gtk_widget_show(fixed);

  // Group boxes go in first, so the controls they frame lie above them.
  GtkWidget* lastRadio = nullptr;
  for (Control& c : controls_) {
    if (c.tmpl->kind == ControlKind::GroupBox) Place(c, baseX, baseY, fixed, lastRadio);
  }
  for (Control& c : controls_) {
    // The template's order is kept within this pass, because a radio button that starts no group
    // joins the group of the radio button placed before it.
    if (c.tmpl->kind != ControlKind::GroupBox) Place(c, baseX, baseY, fixed, lastRadio);
  }

  // The window's signals carry this as their data, and Destroy disconnects them by that pointer; a
  // signal connected with other data would be missed there.
  g_signal_connect(w, "delete-event", G_CALLBACK(&GtkDialogHost::OnDelete), this);
  g_signal_connect(w, "key-press-event", G_CALLBACK(&GtkDialogHost::OnKey), this);
  g_signal_connect(w, "map-event", G_CALLBACK(&GtkDialogHost::OnMapped), this);
  g_signal_connect(w, "configure-event", G_CALLBACK(&GtkDialogHost::OnMapped), this);
}

// Makes the widget for one control, wraps it in a frame or scroller where needed, and puts it in
// the fixed container. The address of c goes to the signals as their data, so c must stay where it
// is while the window exists. lastRadio carries the current radio group from one call to the next.
void GtkDialogHost::Place(Control& c, int baseX, int baseY, GtkWidget* fixed, GtkWidget*& lastRadio) {
  const ControlTemplate& t = *c.tmpl;
  const int width = DialogUnitsToPixelsX(t.width, baseX);
  const int height = DialogUnitsToPixelsY(t.height, baseY);
  // The pixel size is kept for later measuring: ShowStaticText shortens a path to the width, and
  // ListRowsPerPage divides the height.
  c.width = width;
  c.height = height;
  const std::string text(t.text);
  switch (t.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
      c.inner = gtk_button_new_with_mnemonic(MnemonicLabel(text).c_str());
      g_signal_connect(c.inner, "clicked", G_CALLBACK(&GtkDialogHost::OnClicked), &c);
      if (t.kind == ControlKind::DefaultPushButton) {
        // GTK takes a widget as the window's default only if it can be one, so this comes before
        // gtk_window_set_default.
        gtk_widget_set_can_default(c.inner, TRUE);
        gtk_window_set_default(GTK_WINDOW(window_), c.inner);
        // OnKey sends this id for Return. If the template marks several default buttons, the last
        // one placed counts.
        defaultId_ = t.id;
      }
      break;
    }
    case ControlKind::RadioButton: {
      // A group starts at its first button; before any button is checked,
      // the group's hidden member holds the check, so none shows one.
      if ((t.style & kGroupStart) != 0 || lastRadio == nullptr) {
        lastRadio = gtk_radio_button_new(nullptr);
        g_object_ref_sink(lastRadio);
      }
      // A GTK radio group keeps one member active, so SetCheck takes a check away by activating
      // this hidden one.
      c.noCheck = lastRadio;
      g_object_ref(c.noCheck);
      c.inner = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(lastRadio),
                                                               MnemonicLabel(text).c_str());
      g_signal_connect(c.inner, "clicked", G_CALLBACK(&GtkDialogHost::OnClicked), &c);
      break;
    }
    case ControlKind::CheckBox:
      c.inner = gtk_check_button_new_with_mnemonic(MnemonicLabel(text).c_str());
      g_signal_connect(c.inner, "clicked", G_CALLBACK(&GtkDialogHost::OnClicked), &c);
      if ((t.style & kStaticEdge) != 0) {
        c.outer = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(c.outer), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(c.outer), c.inner);
      }
      break;
    case ControlKind::GroupBox:
      c.inner = gtk_frame_new(text.empty() ? nullptr : text.c_str());
      break;
    case ControlKind::Static: {
      c.inner = gtk_label_new(text.c_str());
      GtkLabel* label = GTK_LABEL(c.inner);
      // Centring wins when both alignment bits are set. The comparisons with 0.5f and 1.0f below
      // are exact, as x holds one of these three constants.
      const float x = (t.style & kAlignCenter) != 0 ? 0.5f : (t.style & kAlignRight) != 0 ? 1.0f : 0.0f;
      gtk_label_set_xalign(label, x);
      gtk_label_set_yalign(label, 0.0f);
      gtk_label_set_justify(label, x == 0.5f   ? GTK_JUSTIFY_CENTER
                                   : x == 1.0f ? GTK_JUSTIFY_RIGHT
                                               : GTK_JUSTIFY_LEFT);
      if ((t.style & kPathEllipsis) != 0) {
        // Shortened by ShowStaticText with "..." as Windows does, not with
        // Pango's own ellipsis.
        gtk_label_set_single_line_mode(label, TRUE);
      } else {
        gtk_label_set_line_wrap(label, TRUE);
        gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
      }
      // Replaces the top alignment set above, which holds for a static without this style.
      if ((t.style & kVCenter) != 0) gtk_label_set_yalign(label, 0.5f);
      if ((t.style & kSunken) != 0) {
        c.outer = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(c.outer), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(c.outer), c.inner);
      }
      break;
    }
    case ControlKind::Edit:
      c.inner = gtk_entry_new();
      gtk_entry_set_text(GTK_ENTRY(c.inner), text.c_str());
      gtk_entry_set_activates_default(GTK_ENTRY(c.inner), TRUE);
      // An entry asks for a fair width by default, and a size request cannot go below a widget's
      // minimum. Asking for one character lets a narrow template width take effect.
      gtk_entry_set_width_chars(GTK_ENTRY(c.inner), 1);
      if ((t.style & kReadOnly) != 0) gtk_editable_set_editable(GTK_EDITABLE(c.inner), FALSE);
      break;
    case ControlKind::DropDownList:
      c.inner = gtk_combo_box_text_new();
      g_signal_connect(c.inner, "changed", G_CALLBACK(&GtkDialogHost::OnChanged), &c);
      break;
    case ControlKind::ListView: {
      // The two string columns match the two entries of c.columns and the column checks from 0 to
      // 1 in the list calls. This reference to the store is kept beside the view's own, and
      // Destroy gives it back.
      c.rows = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
      c.inner = gtk_tree_view_new_with_model(GTK_TREE_MODEL(c.rows));
      GtkTreeView* view = GTK_TREE_VIEW(c.inner);
      // Headers show once the handler names the columns (ListSetColumn).
      gtk_tree_view_set_headers_visible(view, FALSE);
      gtk_tree_view_set_headers_clickable(view, FALSE);
      // The row under the keyboard's focus shows as selected; a click or
      // Space is a command to the handler and changes nothing by itself.
      gtk_tree_selection_set_mode(gtk_tree_view_get_selection(view), GTK_SELECTION_SINGLE);
      gtk_tree_view_set_enable_search(view, FALSE);
      for (int column = 0; column < 2; ++column) {
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes("", cell, "text", column, nullptr);
        // The first column takes the spare width until ListSetColumn gives it a fixed one.
        gtk_tree_view_column_set_expand(col, column == 0 ? TRUE : FALSE);
        gtk_tree_view_append_column(view, col);
        c.columns[static_cast<std::size_t>(column)] = col;
      }
      g_signal_connect(c.inner, "button-press-event", G_CALLBACK(&GtkDialogHost::OnListPress), &c);
      g_signal_connect(c.inner, "key-press-event", G_CALLBACK(&GtkDialogHost::OnListKey), &c);
      c.outer = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(c.outer), GTK_SHADOW_IN);
      // The list scrolls up and down when its rows need it, and not sideways.
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(c.outer), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
      gtk_container_add(GTK_CONTAINER(c.outer), c.inner);
      break;
    }
  }
  // A control without a frame or scroller has the same widget in both fields, so placing, showing
  // and enabling can go through outer for every kind.
  if (c.outer == nullptr) c.outer = c.inner;
  // A drop-down list's height in a template includes its open list; the
  // closed box keeps its own height.
  gtk_widget_set_size_request(c.outer, width, t.kind == ControlKind::DropDownList ? -1 : height);
  gtk_fixed_put(GTK_FIXED(fixed), c.outer, DialogUnitsToPixelsX(t.x, baseX),
                DialogUnitsToPixelsY(t.y, baseY));
  gtk_widget_show(c.inner);
  if ((t.style & kHidden) == 0) gtk_widget_show(c.outer);
}

// Fields are reset as they are released, so a second call finds nothing to do. The timer goes
// first, because its callback holds a pointer to this host.
void GtkDialogHost::Destroy() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
  if (window_ != nullptr) {
    // Disconnected before the window goes, so taking it down cannot push an event or write another
    // report line.
    g_signal_handlers_disconnect_by_data(window_, this);
    // Has to come before window_ is cleared, since Report writes nothing without a window.
    Report("closed");
    gtk_widget_destroy(window_);
    // From here on Quietly skips its changes, so a late DialogView call does not touch destroyed
    // widgets.
    window_ = nullptr;
  }
  for (Control& c : controls_) {
    if (c.noCheck != nullptr) g_object_unref(c.noCheck);
    c.noCheck = nullptr;
    if (c.rows != nullptr) g_object_unref(c.rows);
    c.rows = nullptr;
  }
  if (font_ != nullptr) g_object_unref(font_);
  font_ = nullptr;
}

}  // namespace ostrel::platform::gtk
