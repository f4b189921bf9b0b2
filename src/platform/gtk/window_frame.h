// One look for the program's own windows on the desktop: the message boxes,
// the template dialogs, the folder browser and the document window.
//
// Each gets a title bar the program draws itself (a GTK header bar) with
// its caption and at most a close box, so they look alike and close alike
// with or without a window manager, and none offers minimise or maximise.
// The shared style (the title bar's size, the default button's mark, the
// box buttons' size) is kStyle, installed once for the screen by GtkUi.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace ostrel::platform::gtk {

// Gives window its title bar, with a close box when closeBox is set.
void SetTitleBar(GtkWindow* window, const std::string& caption, bool closeBox);

// The style shared by every window of ours but the menu.
extern const char* const kStyle;

// A push button of a message box, sized as a box's buttons are: 50 x 14
// dialog units of the 9-point dialog font.
inline constexpr int kBoxButtonWidth = 75;
inline constexpr int kBoxButtonHeight = 23;

}  // namespace ostrel::platform::gtk
