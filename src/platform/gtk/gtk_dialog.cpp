/*
 * Runs a modal dialog as a loop on the calling thread while its widgets live on the main thread.
 * Run has the window built, lets the handler fill it, shows it, and then takes events from the
 * mailbox one at a time until End has set ended_. The signal callbacks run on the main thread and
 * turn clicks, keys and timer ticks into those events. The count in quiet_ tells the user's
 * actions from the handler's: Quietly raises it around a change, and Emit drops what arrives
 * meanwhile.
 */
#include "platform/gtk/gtk_dialog.h"

namespace ostrel::platform::gtk {

using resources::ControlKind;
using resources::DialogTemplate;

// The template is held by reference and the entries point into its control list, so it must
// outlive the host.
GtkDialogHost::GtkDialogHost(MainThread& main, ControlReport& report, const DialogTemplate& dialog,
                             GtkWindow* owner)
    : main_(main), report_(report), dialog_(dialog), owner_(owner), controls_(dialog.controls.size()) {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    controls_[i].host = this;
    controls_[i].tmpl = &dialog.controls[i];
  }
}

GtkDialogHost::~GtkDialogHost() = default;

int GtkDialogHost::Run(DialogHandler& handler) {
  // When the call is not carried out there is no dialog to run, and the answer is 0, the same as
  // for End(0).
  if (!main_.Call([this] { Build(); })) return 0;
  // The window is still hidden here, so what the handler fills in is there at the first showing,
  // and a handler that calls End at once has no window appear.
  handler.OnInit(*this);
  if (!ended_) {
    main_.Call([this] {
      if (window_ != nullptr) gtk_widget_show(window_);
    });
  }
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
        // Cleared before the handler runs, so the first tick during OnTimer queues one more event
        // and later ones find the flag set again.
        tickQueued_ = false;
        handler.OnTimer(*this);
        break;
    }
  }
  main_.Call([this] { Destroy(); });
  return ended_ ? result_ : 0;
}

// An id of -1 finds nothing, even though template controls may carry it. Of controls with the same
// id the first in the template is found.
GtkDialogHost::Control* GtkDialogHost::Find(int id) {
  for (Control& c : controls_) {
    if (c.tmpl->id == id && id != -1) return &c;
  }
  return nullptr;
}

void GtkDialogHost::Emit(Event event) {
  if (quiet_ > 0) return;
  events_.Push(event);
}

// The change may capture the caller's locals by reference, since the call is waited for. Without a
// window it is skipped, and the caller's preset result stands.
void GtkDialogHost::Quietly(const std::function<void()>& change) {
  main_.Call([&] {
    if (window_ == nullptr) return;
    ++quiet_;
    change();
    --quiet_;
  });
}

// ------------------------------------------------------------- signals ---

void GtkDialogHost::OnClicked(GtkButton* button, gpointer data) {
  auto* c = static_cast<Control*>(data);
  // A radio button reports the click that checks it, not the one that
  // takes the check away from it.
  if (c->tmpl->kind == ControlKind::RadioButton && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)))
    return;
  c->host->Emit({Event::Kind::Command, c->tmpl->id, 0});
}

void GtkDialogHost::OnChanged(GtkComboBox*, gpointer data) {
  auto* c = static_cast<Control*>(data);
  c->host->Emit({Event::Kind::Command, c->tmpl->id, 0});
}

gboolean GtkDialogHost::OnListPress(GtkWidget* view, GdkEventButton* event, gpointer data) {
  auto* c = static_cast<Control*>(data);
  // Each press is one click; the extra events of a double click are not.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  // Positions are looked up in the coordinates of the window that holds the rows, so a press on
  // another one, such as a column header, is left to GTK.
  if (event->window != gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view))) return FALSE;
  GtkTreePath* path = nullptr;
  // A press below the last row is still reported, with row -1.
  int row = -1;
  if (gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), static_cast<gint>(event->x),
                                    static_cast<gint>(event->y), &path, nullptr, nullptr, nullptr) &&
      path != nullptr) {
    row = gtk_tree_path_get_indices(path)[0];
    // The keyboard goes on from the row clicked.
    gtk_widget_grab_focus(view);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
    gtk_tree_path_free(path);
  }
  c->host->Emit({Event::Kind::ListClick, c->tmpl->id, row});
  // A click is reported and does nothing else here, so the next click on
  // the same row is a click again.
  return TRUE;
}

gboolean GtkDialogHost::OnListKey(GtkWidget* view, GdkEventKey* event, gpointer data) {
  if (event->keyval != GDK_KEY_space && event->keyval != GDK_KEY_KP_Space) return FALSE;
  auto* c = static_cast<Control*>(data);
  GtkTreePath* path = nullptr;
  gtk_tree_view_get_cursor(GTK_TREE_VIEW(view), &path, nullptr);
  // Space without a current row is swallowed without an event, so the tree view's own handling of
  // the key does not run.
  if (path == nullptr) return TRUE;
  const int row = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  c->host->Emit({Event::Kind::ListClick, c->tmpl->id, row});
  return TRUE;
}

gboolean GtkDialogHost::OnDelete(GtkWidget*, GdkEvent*, gpointer host) {
  static_cast<GtkDialogHost*>(host)->Emit({Event::Kind::Close, 0, 0});
  // GTK would destroy the window if this returned FALSE, while Run and the handler still use it.
  return TRUE;  // the handler decides whether the dialog ends
}

gboolean GtkDialogHost::OnKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* host = static_cast<GtkDialogHost*>(data);
  if (event->keyval == GDK_KEY_Escape) {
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
    // Check boxes and radio buttons are toggle buttons, so Return on them goes to the default
    // button as well.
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
  // The exchange sets the flag and reads its old value in one step, as Run clears it from the
  // other thread.
  if (!me->tickQueued_.exchange(true)) me->events_.Push({Event::Kind::Timer, 0, 0});
  return G_SOURCE_CONTINUE;
}

gboolean GtkDialogHost::OnMapped(GtkWidget*, GdkEvent* event, gpointer host) {
  auto* me = static_cast<GtkDialogHost*>(host);
  me->Report(event->type == GDK_MAP ? "shown" : "moved");
  return FALSE;
}

// Takes nothing down itself: Run sees the flag once the handler has returned, then destroys the
// window. A second call replaces the result.
void GtkDialogHost::End(int result) {
  ended_ = true;
  result_ = result;
}

}  // namespace ostrel::platform::gtk
