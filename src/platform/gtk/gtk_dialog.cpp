/*
 * Runs a modal GTK dialog described by a template and lets a DialogHandler drive it from the
 * thread that calls Run. Run has the widgets built on the main thread, lets the handler fill them,
 * shows the window and then takes events from a queue until End is called or the program's loop is
 * over. GTK signal handlers put those events into the queue; the handler answers through the item,
 * list and combo methods, which go back to the main thread through Quietly. While such a change is
 * made, quiet_ holds back the signals it causes, so the handler hears of the user's actions and
 * not of its own. Texts cross this border converted: CP932 on the handler's side, UTF-8 on GTK's.
 */
#include "platform/gtk/gtk_dialog.h"

#include <algorithm>

#include "core/cp932.h"
#include "platform/pango/font_faces.h"
#include "platform/shared/drop_down.h"
#include "platform/shared/path_ellipsis.h"

namespace ostrel::platform::gtk {
namespace {

// Null reads as an empty string, so a handler may pass null to blank a text.
std::string Utf8(const char* cp932) { return Cp932ToUtf8Lossy(cp932 != nullptr ? cp932 : ""); }

// Null reads as empty here too: GTK returns it for a frame without a label and for a list cell
// that holds no string.
Text Cp932(const char* utf8) {
  std::string out;
  Utf8ToCp932(utf8 != nullptr ? utf8 : "", out);
  return Text::Cut(out);
}

// The dialog's font as a CSS font-family value (each family quoted).
std::string CssFontFamilies(std::string_view utf8Face) {
  std::string css;
  for (const std::string& family : FontFamiliesFor(utf8Face)) {
    if (!css.empty()) css += ", ";
    // The quotes keep a family name with blanks in it together as one CSS string.
    css += "\"" + family + "\"";
  }
  return css;
}

// Pixels of a point size on the 96-dpi screen the products were made for.
int PointsToPixels(int points) {
  // A template without a usable size gets 12 pixels, the same as 9 points.
  if (points <= 0) return 12;
  // A point is 1/72 inch, and half the divisor is added to round to the nearest pixel: 11 points
  // give (1056 + 36) / 72 = 15, where the exact value is 14.67.
  return (points * 96 + 36) / 72;
}

// The base units of a font: the average width of the 52 Latin letters and
// the height of a line, as Windows computes them for a dialog font.
void BaseUnits(GtkWidget* widget, const std::string& families, int pixels, int& baseX, int& baseY) {
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, families.c_str());
  // An absolute size is in Pango units, PANGO_SCALE to a pixel, and is not scaled by the screen's
  // resolution, so the measurement agrees with the px size in the dialog's CSS.
  pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
  PangoLayout* layout =
      gtk_widget_create_pango_layout(widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  pango_layout_set_font_description(layout, font);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  // The line height comes from the font's metrics and not from the layout, whose height depends on
  // the letters and fonts it happened to use.
  PangoFontMetrics* metrics = pango_context_get_metrics(pango_layout_get_context(layout), font, nullptr);
  const int line =
      PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  g_object_unref(layout);
  pango_font_description_free(font);
  // Dividing by 26 and then halving with 1 added rounds the average of 52 letters to the nearest
  // pixel: a width of 338 gives 13, then 14 / 2 = 7 for an exact 6.5. If nothing could be
  // measured, half the font size stands in, so the units do not fall to zero.
  baseX = width > 0 ? (width / 26 + 1) / 2 : pixels / 2;
  baseY = line > 0 ? line : pixels;
}

}  // namespace

// Four horizontal units make one base width and eight vertical units one base height. Half the
// divisor is added to round: 7 units at a base width of 6 give 44 / 4 = 11, and 7 units at a base
// height of 13 give 95 / 8 = 11.
int DialogUnitsToPixelsX(int units, int baseX) { return (units * baseX + 2) / 4; }
int DialogUnitsToPixelsY(int units, int baseY) { return (units * baseY + 4) / 8; }

// Translates the Windows mark for an access key, "&", into GTK's "_", and doubles a real
// underscore so that GTK shows it. "&Save_as && go" becomes "_Save__as & go". A lone "&" at the
// end becomes "_" as well. Going byte by byte is sound, since no byte of a longer UTF-8 character
// equals an ASCII one. GetItemText does the reverse.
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

// The controls are created in one go and the vector must not grow afterwards: signal handlers
// receive pointers to its elements. Each element also points at its entry among the template's
// controls, which must therefore outlive the host.
GtkDialogHost::GtkDialogHost(MainThread& main, ControlReport& report, const DialogTemplate& dialog,
                             GtkWindow* owner)
    : main_(main), report_(report), dialog_(dialog), owner_(owner), controls_(dialog.controls.size()) {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    controls_[i].host = this;
    controls_[i].tmpl = &dialog.controls[i];
  }
}

GtkDialogHost::~GtkDialogHost() = default;

// Returns the value given to End, or 0 when the dialog could not be built or the program's loop
// ended before an answer came.
int GtkDialogHost::Run(DialogHandler& handler) {
  if (!main_.Call([this] { Build(); })) return 0;
  // The handler fills the dialog while it is still hidden, so the user does not see it change. If
  // OnInit already calls End, the window is not shown at all.
  handler.OnInit(*this);
  if (!ended_) {
    main_.Call([this] {
      if (window_ != nullptr) gtk_widget_show(window_);
    });
  }
  // Events are handled one after another on this thread. Once a handler method has called End,
  // those still queued are not delivered.
  while (!ended_) {
    const std::optional<Event> event = events_.Take(main_);
    if (!event) break;  // the program's loop is over: the dialog goes unanswered
    switch (event->kind) {
      case Event::Kind::Command:
        handler.OnCommand(*this, event->id);
        break;
      case Event::Kind::ListClick:
        handler.OnListClick(*this, event->id, event->row);
        break;
      case Event::Kind::Close:
        handler.OnClose(*this);
        break;
      case Event::Kind::Timer:
        // Cleared before the handler runs, so a tick that falls due during a slow OnTimer can
        // queue one more event; cleared afterwards, that tick would be lost.
        tickQueued_ = false;
        handler.OnTimer(*this);
        break;
    }
  }
  main_.Call([this] { Destroy(); });
  return ended_ ? result_ : 0;
}

// Runs on the main thread and leaves the window hidden; Run shows it after OnInit. The font has to
// be settled before the controls are placed, because every position and size is counted in its
// base units.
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
  // This reference is kept in font_ until Destroy; the style context takes one of its own.
  font_ = gtk_css_provider_new();
  gtk_css_provider_load_from_data(font_, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(font_), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(bar), caption.c_str());
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), dialog_.closeBox ? TRUE : FALSE);
  // The part after the colon is the right side of the bar: a close button there and nothing else,
  // whatever layout the desktop prefers. Whether it appears is decided by closeBox above.
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), ":close");
  gtk_window_set_titlebar(win, bar);
  gtk_widget_show(bar);

  int baseX = 0, baseY = 0;
  // The font is passed explicitly, so the units come from the template's face and size without
  // relying on the window's style having been applied.
  BaseUnits(w, FontFamilyList(dialog_.fontFace), pixels, baseX, baseY);
  baseX_ = baseX;
  baseY_ = baseY;

  // A fixed container puts each child at the pixel position it is given, which is how a template
  // lays out its controls.
  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, DialogUnitsToPixelsX(dialog_.width, baseX),
                              DialogUnitsToPixelsY(dialog_.height, baseY));
  gtk_container_add(GTK_CONTAINER(w), fixed);
  gtk_widget_show(fixed);

  // Group boxes go in first, so the controls they frame lie above them.
  GtkWidget* lastRadio = nullptr;
  // lastRadio is handed from one Place call to the next, so the order in the template decides
  // which radio buttons belong together.
  for (Control& c : controls_) {
    if (c.tmpl->kind == ControlKind::GroupBox) Place(c, baseX, baseY, fixed, lastRadio);
  }
  for (Control& c : controls_) {
    if (c.tmpl->kind != ControlKind::GroupBox) Place(c, baseX, baseY, fixed, lastRadio);
  }

  // These four handlers carry the host itself as data, and Destroy finds them by it; those of the
  // controls carry their Control instead.
  g_signal_connect(w, "delete-event", G_CALLBACK(&GtkDialogHost::OnDelete), this);
  g_signal_connect(w, "key-press-event", G_CALLBACK(&GtkDialogHost::OnKey), this);
  g_signal_connect(w, "map-event", G_CALLBACK(&GtkDialogHost::OnMapped), this);
  g_signal_connect(w, "configure-event", G_CALLBACK(&GtkDialogHost::OnMapped), this);
}

// Makes the widget for one control. inner is the widget that holds the text or state; outer is the
// one placed, shown and measured, either a frame or scroller around inner or inner itself.
void GtkDialogHost::Place(Control& c, int baseX, int baseY, GtkWidget* fixed, GtkWidget*& lastRadio) {
  const ControlTemplate& t = *c.tmpl;
  const int width = DialogUnitsToPixelsX(t.width, baseX);
  const int height = DialogUnitsToPixelsY(t.height, baseY);
  // Kept because ShowStaticText and ListRowsPerPage need the size before GTK has laid the window
  // out.
  c.width = width;
  c.height = height;
  // Template texts go to GTK as they stand, while texts set by the handler arrive in CP932 and
  // pass through Utf8 first.
  const std::string text(t.text);
  switch (t.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
      c.inner = gtk_button_new_with_mnemonic(MnemonicLabel(text).c_str());
      g_signal_connect(c.inner, "clicked", G_CALLBACK(&GtkDialogHost::OnClicked), &c);
      if (t.kind == ControlKind::DefaultPushButton) {
        // GTK accepts a widget as the window's default only if it has been marked as able to be
        // one, so this comes before the next call.
        gtk_widget_set_can_default(c.inner, TRUE);
        gtk_window_set_default(GTK_WINDOW(window_), c.inner);
        // OnKey emits this id when Return is pressed outside a push button.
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
      // SetCheck activates this hidden member when it has to uncheck the button, since a GTK radio
      // group gives up a check only to another member.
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
      // Null gives a frame without any label widget, where an empty string would still create one.
      c.inner = gtk_frame_new(text.empty() ? nullptr : text.c_str());
      break;
    case ControlKind::Static: {
      c.inner = gtk_label_new(text.c_str());
      GtkLabel* label = GTK_LABEL(c.inner);
      // Centring wins if both alignment bits are set. The comparisons with x below are exact
      // because x is one of these three literals.
      const float x = (t.style & kAlignCenter) != 0 ? 0.5f : (t.style & kAlignRight) != 0 ? 1.0f : 0.0f;
      gtk_label_set_xalign(label, x);
      gtk_label_set_yalign(label, 0.0f);
      // The alignment above places the block of text inside the label; justification lines up the
      // wrapped lines within that block, so both are needed.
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
      // Replaces the top alignment set above.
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
      // An entry asks for room for many characters by default, which could make it wider than the
      // template says; with one character the size request below decides.
      gtk_entry_set_width_chars(GTK_ENTRY(c.inner), 1);
      if ((t.style & kReadOnly) != 0) gtk_editable_set_editable(GTK_EDITABLE(c.inner), FALSE);
      break;
    case ControlKind::DropDownList:
      c.inner = gtk_combo_box_text_new();
      g_signal_connect(c.inner, "changed", G_CALLBACK(&GtkDialogHost::OnChanged), &c);
      break;
    case ControlKind::ListView: {
      // Only list views get a row store, so the list methods take a null rows as the sign of any
      // other kind of control. The reference made here is held until Destroy.
      c.rows = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
      c.inner = gtk_tree_view_new_with_model(GTK_TREE_MODEL(c.rows));
      GtkTreeView* view = GTK_TREE_VIEW(c.inner);
      // Headers show once the handler names the columns (ListSetColumn).
      gtk_tree_view_set_headers_visible(view, FALSE);
      gtk_tree_view_set_headers_clickable(view, FALSE);
      // A click is a command to the handler, which on Windows clears the
      // selection it makes at once: no row ever shows as selected.
      gtk_tree_selection_set_mode(gtk_tree_view_get_selection(view), GTK_SELECTION_NONE);
      for (int column = 0; column < 2; ++column) {
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        // Each view column shows the store column of the same index. The first takes the spare
        // width until ListSetColumn gives it a fixed one.
        GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes("", cell, "text", column, nullptr);
        gtk_tree_view_column_set_expand(col, column == 0 ? TRUE : FALSE);
        gtk_tree_view_append_column(view, col);
        c.columns[static_cast<std::size_t>(column)] = col;
      }
      g_signal_connect(c.inner, "button-press-event", G_CALLBACK(&GtkDialogHost::OnListPress), &c);
      c.outer = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(c.outer), GTK_SHADOW_IN);
      // The list scrolls vertically when its rows need it and has no horizontal bar.
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(c.outer), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
      gtk_container_add(GTK_CONTAINER(c.outer), c.inner);
      break;
    }
  }
  // A control that was given no frame or scroller is placed by its own widget.
  if (c.outer == nullptr) c.outer = c.inner;
  // A drop-down list's height in a template includes its open list; the
  // closed box keeps its own height.
  gtk_widget_set_size_request(c.outer, width, t.kind == ControlKind::DropDownList ? -1 : height);
  gtk_fixed_put(GTK_FIXED(fixed), c.outer, DialogUnitsToPixelsX(t.x, baseX),
                DialogUnitsToPixelsY(t.y, baseY));
  gtk_widget_show(c.inner);
  if ((t.style & kHidden) == 0) gtk_widget_show(c.outer);
}

// Also works after a Build that never ran, since every member is tested before it is released. The
// timer goes first, so no further tick reaches the host.
void GtkDialogHost::Destroy() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
  if (window_ != nullptr) {
    // Disconnected before the window is destroyed, so that its last events do not come back into
    // the host.
    g_signal_handlers_disconnect_by_data(window_, this);
    // Must come while window_ is still set, as Report writes nothing without it.
    Report("closed");
    gtk_widget_destroy(window_);
    // The widget pointers in controls_ are stale from here on. The null window_ makes Quietly skip
    // its change, which keeps later calls away from them.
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

// The id -1 marks controls that are not addressed one by one and may share it, so it is not looked
// up. With a duplicate id the first control in the template's order wins.
GtkDialogHost::Control* GtkDialogHost::Find(int id) {
  for (Control& c : controls_) {
    if (c.tmpl->id == id && id != -1) return &c;
  }
  return nullptr;
}

// Called from signal handlers on the main thread, where quiet_ is also changed.
void GtkDialogHost::Emit(Event event) {
  if (quiet_ > 0) return;
  events_.Push(event);
}

// Runs change on the main thread with signals held back. The callers capture their locals by
// reference and read results straight after, so Call has to wait until change is done. Without a
// window the change is skipped, and a getter returns the empty or false value it started with.
void GtkDialogHost::Quietly(const std::function<void()>& change) {
  main_.Call([&] {
    if (window_ == nullptr) return;
    // A counter and not a flag, so that a nested change would not lift the outer one's silence too
    // early.
    ++quiet_;
    change();
    --quiet_;
  });
}

// A closing dialog gets just its one line; for any other state the units, the mapped controls, the
// list rows and the missing glyphs follow.
void GtkDialogHost::Report(const char* what) {
  if (!report_.Enabled() || window_ == nullptr) return;
  const std::string name(dialog_.name);
  report_.Line("dialog " + name + " " + what);
  if (std::string_view(what) == "closed") return;
  report_.Line("units " + std::to_string(baseX_) + " " + std::to_string(baseY_));
  int missing = 0;
  for (Control& c : controls_) {
    // Counted before the test below, so the texts of hidden controls and of those with the id -1
    // are included.
    missing += MissingGlyphs(c);
    // An unmapped widget has no place on the screen to report.
    if (c.tmpl->id == -1 || !gtk_widget_get_mapped(c.outer)) continue;
    report_.Line("control " + std::to_string(c.tmpl->id) + " " + ControlReport::Geometry(c.outer));
    if (c.rows != nullptr) ReportRows(c);
  }
  report_.Line("missing glyphs " + std::to_string(missing));
}

// A row's area is given relative to the window that holds the rows, below the header and moved by
// scrolling. It is converted to the widget's coordinates and then added to the widget's screen
// position: with the list at y 200, a header of 20 and rows of 18, row 1 is reported at 200 + 20 +
// 18 = 238.
void GtkDialogHost::ReportRows(const Control& c) {
  GtkTreeView* view = GTK_TREE_VIEW(c.inner);
  const GdkRectangle origin = ControlReport::ScreenRect(c.inner);
  const int rows = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(c.rows), nullptr);
  for (int row = 0; row < rows; ++row) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    GdkRectangle cell;
    gtk_tree_view_get_background_area(view, path, c.columns[0], &cell);
    gtk_tree_path_free(path);
    int x = 0, y = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(view, cell.x, cell.y, &x, &y);
    report_.Line("row " + std::to_string(c.tmpl->id) + " " + std::to_string(row) + " " +
                 std::to_string(origin.x + x) + " " + std::to_string(origin.y + y) + " " +
                 std::to_string(cell.width) + " " + std::to_string(cell.height));
  }
}

// Lays each text out with the control's own font and has Pango count the characters that no font
// could supply.
int GtkDialogHost::MissingGlyphs(const Control& c) {
  const auto count = [&](const char* utf8) {
    if (utf8 == nullptr || *utf8 == '\0') return 0;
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
          // The model hands out a copy that has to be freed; for an empty cell it may be null,
          // which count and g_free both accept.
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

// ------------------------------------------------------------- signals ---

void GtkDialogHost::OnClicked(GtkButton* button, gpointer data) {
  auto* c = static_cast<Control*>(data);
  // A radio button reports the click that checks it, not the one that
  // takes the check away from it.
  if (c->tmpl->kind == ControlKind::RadioButton && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)))
    return;
  // GTK has already toggled a check box or radio button when its click arrives here, so GetCheck
  // in the handler reads the new state.
  c->host->Emit({Event::Kind::Command, c->tmpl->id, 0});
}

// Refilling a list can raise this signal as well, but ComboClear and ComboAdd run under Quietly,
// so Emit drops it then.
void GtkDialogHost::OnChanged(GtkComboBox*, gpointer data) {
  auto* c = static_cast<Control*>(data);
  c->host->Emit({Event::Kind::Command, c->tmpl->id, 0});
}

gboolean GtkDialogHost::OnListPress(GtkWidget* view, GdkEventButton* event, gpointer data) {
  auto* c = static_cast<Control*>(data);
  // Each press is one click; the extra events of a double click are not.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  // The rows lie in a window of their own. A press on the header or elsewhere is left to GTK, and
  // for the rest the event's coordinates are already the ones that the path lookup expects.
  if (event->window != gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view))) return FALSE;
  GtkTreePath* path = nullptr;
  // Stays -1 for a press on the empty space below the last row, which is still reported.
  int row = -1;
  if (gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), static_cast<gint>(event->x),
                                    static_cast<gint>(event->y), &path, nullptr, nullptr, nullptr) &&
      path != nullptr) {
    row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
  }
  c->host->Emit({Event::Kind::ListClick, c->tmpl->id, row});
  // A click is reported, never kept as a selection (the handler would clear
  // it at once), so the next click on the same row is a click again.
  return TRUE;
}

gboolean GtkDialogHost::OnDelete(GtkWidget*, GdkEvent*, gpointer host) {
  static_cast<GtkDialogHost*>(host)->Emit({Event::Kind::Close, 0, 0});
  return TRUE;  // the handler decides whether the dialog ends
}

// Sees each key before the focused control does; returning TRUE keeps the key from that control.
gboolean GtkDialogHost::OnKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* host = static_cast<GtkDialogHost*>(data);
  if (event->keyval == GDK_KEY_Escape) {
    // Sent whether or not the template has a button with this id.
    host->Emit({Event::Kind::Command, kCancelCommand, 0});
    return TRUE;
  }
  if (event->keyval == GDK_KEY_F4 && (event->state & GDK_MOD1_MASK) != 0) {
    host->Emit({Event::Kind::Close, 0, 0});
    return TRUE;
  }
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
    // On a push button Return presses that button; anywhere else the
    // default one.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
    // Check boxes and radio buttons are GTK buttons too, but Return on them is meant for the
    // default button, so they are excluded. For a push button FALSE lets GTK press it, and
    // OnClicked reports the command.
    if (focus != nullptr && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus)) return FALSE;
    if (host->defaultId_ != 0) {
      host->Emit({Event::Kind::Command, host->defaultId_, 0});
      return TRUE;
    }
  }
  return FALSE;
}

gboolean GtkDialogHost::OnTimer(gpointer host) {
  auto* me = static_cast<GtkDialogHost*>(host);
  // At most one tick waits in the queue; those that fall due while the handler is busy merge into
  // it. The event does not pass through Emit: a tick dropped there would leave the flag set, and
  // no other would ever follow.
  if (!me->tickQueued_.exchange(true)) me->events_.Push({Event::Kind::Timer, 0, 0});
  return G_SOURCE_CONTINUE;
}

// Serves both the first appearance and later moves or size changes, so the report ends with the
// current positions. FALSE lets GTK go on handling the event.
gboolean GtkDialogHost::OnMapped(GtkWidget*, GdkEvent* event, gpointer host) {
  auto* me = static_cast<GtkDialogHost*>(host);
  me->Report(event->type == GDK_MAP ? "shown" : "moved");
  return FALSE;
}

// ---------------------------------------------------------------- view ---

Text GtkDialogHost::SelectedEntry(const Control& c) {
  // The entry as it was added (CP932), not the converted text shown.
  const int active = gtk_combo_box_get_active(GTK_COMBO_BOX(c.inner));
  // The active index is -1 while nothing is chosen. Otherwise it fits entries as well, because
  // ComboAdd inserts into both lists at the same place.
  if (active < 0 || static_cast<std::size_t>(active) >= c.entries.size()) return Text();
  return Text::Cut(c.entries[static_cast<std::size_t>(active)]);
}

// Drop-down lists and list views have no single text to set, so they are left unchanged.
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
        // The label may show a shortened path, so the full CP932 text is kept here for
        // GetItemText.
        c->fullText = text != nullptr ? text : "";
        ShowStaticText(*c, utf8);
        break;
      case ControlKind::Edit:
        gtk_entry_set_text(GTK_ENTRY(c->inner), utf8.c_str());
        break;
      case ControlKind::DropDownList:
      case ControlKind::ListView:
        break;
    }
  });
}

// Returns what the handler would have written, not what GTK shows: access keys come back as "&"
// and a shortened path in full. A list view or an unknown id gives an empty text.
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
        // Undoes MnemonicLabel: "_Save__as & go" becomes "&Save_as && go". Looking at p[1] stays
        // within the string, since p is not at its end and the terminator follows at the latest.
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

// Setting a button active raises the same clicked signal as the user's click; Quietly keeps it
// from reaching the handler as a command.
void GtkDialogHost::SetCheck(int id, bool checked) {
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr) return;
    if (c->tmpl->kind == ControlKind::RadioButton) {
      GtkToggleButton* button = GTK_TOGGLE_BUTTON(c->inner);
      if (checked) {
        // GTK takes the check away from the other members of the group.
        gtk_toggle_button_set_active(button, TRUE);
      } else if (gtk_toggle_button_get_active(button)) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->noCheck), TRUE);
      }
    } else if (c->tmpl->kind == ControlKind::CheckBox) {
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->inner), checked ? TRUE : FALSE);
    }
  });
}

// Gives false for an unknown id and for controls that cannot be checked.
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

// Acts on outer, so a frame or scroller disappears together with its content.
void GtkDialogHost::ShowItem(int id, bool shown) {
  Quietly([&] {
    if (Control* c = Find(id)) gtk_widget_set_visible(c->outer, shown ? TRUE : FALSE);
  });
}

// A widget inside an insensitive container is insensitive too, so setting outer is enough.
void GtkDialogHost::EnableItem(int id, bool enabled) {
  Quietly([&] {
    if (Control* c = Find(id)) gtk_widget_set_sensitive(c->outer, enabled ? TRUE : FALSE);
  });
}

void GtkDialogHost::ListClear(int id) {
  Quietly([&] {
    Control* c = Find(id);
    if (c != nullptr && c->rows != nullptr) gtk_list_store_clear(c->rows);
  });
}

// With three rows present, row 1 replaces the second one, while row 7 or -1 adds a fourth at index
// 3: a row beyond the end does not create empty rows before it.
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

// The rows below move up by one, so a caller that deletes several by index should start with the
// last. An index without a row is ignored.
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

// Changes an existing row only; unlike ListSetRow it does not append when the row is missing.
void GtkDialogHost::ListSetCell(int id, int row, int column, const char* text) {
  const std::string utf8 = Utf8(text);
  Quietly([&] {
    Control* c = Find(id);
    GtkTreeIter iter;
    if (c == nullptr || c->rows == nullptr || row < 0 || column < 0 || column > 1 ||
        !gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(c->rows), &iter, nullptr, row)) {
      return;
    }
    gtk_list_store_set(c->rows, &iter, column, utf8.c_str(), -1);
  });
}

// Reads the text back from the store and converts it to CP932. A row or column that does not exist
// gives an empty text.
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
    out = Cp932(cell);
    g_free(cell);
  });
  return out;
}

void GtkDialogHost::ListSetColumn(int id, int column, const char* title, int widthPixels) {
  const std::string utf8 = Utf8(title);
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr || c->rows == nullptr || column < 0 || column > 1) return;
    GtkTreeViewColumn* col = c->columns[static_cast<std::size_t>(column)];
    gtk_tree_view_column_set_title(col, utf8.c_str());
    // The fixed width takes effect only with fixed sizing, and expanding has to be off, or the
    // column would still grow into spare space.
    gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(col, widthPixels);
    gtk_tree_view_column_set_expand(col, FALSE);
    // Headers belong to the whole view, so naming one column shows them for both. They also take
    // height from the rows, which ListRowsPerPage subtracts.
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(c->inner), TRUE);
  });
}

// Counts the whole rows that fit below the header. A list 200 pixels high with a header of 24,
// rows of 16 and a separator of 2 holds (200 - 4 - 24) / 18 = 9.
int GtkDialogHost::ListRowsPerPage(int id) {
  int rows = 0;
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr || c->rows == nullptr) return;
    // Measured from the list's size in the template and the heights of its
    // header and of a row in its font, so that it holds before the dialog
    // is on the screen.
    GtkWidget* view = c->inner;
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(c->columns[0]));
    int rowHeight = 0;
    if (cells != nullptr) {
      gtk_cell_renderer_get_preferred_height(GTK_CELL_RENDERER(cells->data), view, nullptr, &rowHeight);
      g_list_free(cells);
    }
    gint separator = 0;
    gtk_widget_style_get(view, "vertical-separator", &separator, nullptr);
    int header = 0;
    if (gtk_tree_view_get_headers_visible(GTK_TREE_VIEW(view))) {
      // The header is as high as the button GTK draws for a column's title.
      gtk_widget_get_preferred_height(gtk_tree_view_column_get_button(c->columns[0]), nullptr, &header);
    }
    const int frame = 2;
    // If no row height could be determined the result stays 0 and nothing is divided by zero; max
    // covers a list too low for even its header.
    if (rowHeight + separator > 0)
      rows = std::max(0, (c->height - 2 * frame - header) / (rowHeight + separator));
  });
  return rows;
}

void GtkDialogHost::ComboClear(int id) {
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr || c->tmpl->kind != ControlKind::DropDownList) return;
    // The shown list and entries are emptied together, because SelectedEntry uses the index of the
    // one in the other.
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(c->inner));
    c->entries.clear();
  });
}

void GtkDialogHost::ComboAdd(int id, const char* entry) {
  const std::string cp932 = entry != nullptr ? entry : "";
  const std::string utf8 = Utf8(entry);
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr || c->tmpl->kind != ControlKind::DropDownList) return;
    // The place is worked out from the CP932 entries, not from the converted texts, and then used
    // for both lists so that their indexes keep matching.
    const std::size_t at = DropDownInsertIndex(c->entries, cp932, (c->tmpl->style & kSorted) != 0);
    c->entries.insert(c->entries.begin() + static_cast<std::ptrdiff_t>(at), cp932);
    gtk_combo_box_text_insert_text(GTK_COMBO_BOX_TEXT(c->inner), static_cast<gint>(at), utf8.c_str());
  });
}

Text GtkDialogHost::ComboSelection(int id) {
  Text out;
  Quietly([&] {
    Control* c = Find(id);
    if (c != nullptr && c->tmpl->kind == ControlKind::DropDownList) out = SelectedEntry(*c);
  });
  return out;
}

// Gives false for a control that is not on the screen or when the display has no pointer.
bool GtkDialogHost::PointerOver(int id) {
  bool over = false;
  Quietly([&] {
    Control* c = Find(id);
    if (c == nullptr || !gtk_widget_get_mapped(c->outer)) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window_)));
    if (pointer == nullptr) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    const GdkRectangle r = ControlReport::ScreenRect(c->outer);
    // The right and bottom edges are outside: a control at x 100 with a width of 50 covers 100 to
    // 149, so two that touch do not both match.
    over = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
  });
  return over;
}

// Uses the natural size, because the window may not have been shown yet. An area at x 100 with a
// width of 640 puts a dialog 240 wide at 100 + 200 = 300; for a smaller area the offset turns
// negative and the dialog sticks out evenly on both sides.
void GtkDialogHost::CenterOver(int x, int y, int width, int height) {
  Quietly([&] {
    GtkRequisition natural{0, 0};
    gtk_widget_get_preferred_size(window_, nullptr, &natural);
    // The centring chosen in Build would otherwise compete with the explicit move.
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_NONE);
    gtk_window_move(GTK_WINDOW(window_), x + (width - natural.width) / 2, y + (height - natural.height) / 2);
  });
}

// Replaces a running timer, so there is at most one. A period of zero or less stops it, and the 0
// left in timer_ tells Destroy that there is nothing to remove.
void GtkDialogHost::SetTimer(int periodMs) {
  Quietly([&] {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = periodMs > 0 ? g_timeout_add(static_cast<guint>(periodMs), &GtkDialogHost::OnTimer, this) : 0;
  });
}

// An ordinary label takes the text as it is and wraps it. A path label gets a version cut to the
// template's width, measured in the label's own font.
void GtkDialogHost::ShowStaticText(Control& c, const std::string& utf8) {
  GtkLabel* label = GTK_LABEL(c.inner);
  if ((c.tmpl->style & kPathEllipsis) == 0) {
    gtk_label_set_text(label, utf8.c_str());
    return;
  }
  PangoLayout* layout = gtk_widget_create_pango_layout(c.inner, nullptr);
  const auto width = [&](std::string_view s) {
    // The length is passed because the view need not end in a null byte.
    pango_layout_set_text(layout, s.data(), static_cast<int>(s.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    return w;
  };
  gtk_label_set_text(label, ShortenPath(utf8, c.width, width).c_str());
  g_object_unref(layout);
}

// Only records the answer. Run notices it when the handler's method returns, and it is Run that
// closes the window, so the handler can still use its controls after this call.
void GtkDialogHost::End(int result) {
  ended_ = true;
  result_ = result;
}

}  // namespace ostrel::platform::gtk
