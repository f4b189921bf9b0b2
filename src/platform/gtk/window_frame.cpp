#include "platform/gtk/window_frame.h"

namespace ostrel::platform::gtk {

// The controls of a template dialog keep to the sizes their template gives
// (the theme's paddings would outgrow them), and so do the buttons of a
// box; the default button carries a mark, as it does on Windows; a message
// box uses the Japanese dialog face.
const char* const kStyle =
    ".ostrel-dialog button, .ostrel-dialog combobox button, .ostrel-box button, .ostrel-browser button {"
    " min-height: 0; min-width: 0; padding: 0 4px; }\n"
    ".ostrel-dialog entry { min-height: 0; padding: 0 3px; }\n"
    ".ostrel-dialog checkbutton, .ostrel-dialog radiobutton { min-height: 0; padding: 0; }\n"
    "headerbar.ostrel-titlebar { min-height: 0; padding: 0 4px; }\n"
    "headerbar.ostrel-titlebar button.titlebutton { min-height: 0; min-width: 0; padding: 2px; }\n"
    ".ostrel-dialog button.default, .ostrel-box button.default, .ostrel-browser button.default {"
    " border-color: #3584e4; box-shadow: inset 0 0 0 1px #3584e4; }\n"
    ".ostrel-box, .ostrel-browser { font-family: \"IPAPGothic\"; font-size: 12px; }\n"
    ".ostrel-document textview { font-family: \"IPAGothic\", monospace; font-size: 13px; }\n";

void SetTitleBar(GtkWindow* window, const std::string& caption, bool closeBox) {
  GtkWidget* bar = gtk_header_bar_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "ostrel-titlebar");
  gtk_header_bar_set_title(GTK_HEADER_BAR(bar), caption.c_str());
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), closeBox ? TRUE : FALSE);
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), ":close");
  gtk_window_set_titlebar(window, bar);
  gtk_widget_show(bar);
}

}  // namespace ostrel::platform::gtk
