/*
 * Puts up message boxes, template dialogs, a folder browser and document windows, whichever thread
 * asks. Texts are converted on the asking thread; the widgets are then built by work posted to the
 * main thread. An answer travels back through a Mailbox: a signal handler or callback pushes it,
 * and the asking method takes it. State that handlers need sits behind a shared_ptr, with one
 * heap-held copy per connection, so it outlasts the method that made it. ShowDocument differs in
 * that it waits for nothing once its window is queued.
 */
#include "platform/gtk/gtk_ui.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/cp932.h"
#include "platform/gtk/folder_browser.h"
#include "platform/gtk/gtk_dialog.h"
#include "platform/gtk/window_frame.h"

namespace ostrel::platform::gtk {

using resources::DialogTemplate;
namespace {

// A null text counts as an empty one, so a missing caption, text or title needs no check further
// on.
std::string Utf8(const char* cp932) { return Cp932ToUtf8Lossy(cp932 != nullptr ? cp932 : ""); }

// Held jointly by the asking method and the box's signal handlers. The method may return without
// an answer when the main loop ends, while the handlers still refer to this.
struct BoxState {
  std::shared_ptr<Mailbox<BoxAnswer>> answer;
  BoxButtons buttons = BoxButtons::Ok;
  // Not owned: it points at the report given to GtkUi, which has to outlive the box.
  ControlReport* report = nullptr;
  std::string caption;
  std::string text;  // UTF-8
};

// GLib calls this when a handler's closure is finalised, after the dialog has let go of it. It
// frees that handler's own shared_ptr; the BoxState itself goes with the last holder.
void Forget(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<BoxState>*>(data); }

void OnBoxResponse(GtkDialog* dialog, gint response, gpointer data) {
  const std::shared_ptr<BoxState>& box = *static_cast<std::shared_ptr<BoxState>*>(data);
  BoxAnswer answer = BoxAnswer::Ok;
  switch (response) {
    case GTK_RESPONSE_YES:
      answer = BoxAnswer::Yes;
      break;
    case GTK_RESPONSE_NO:
      answer = BoxAnswer::No;
      break;
    case GTK_RESPONSE_OK:
      answer = BoxAnswer::Ok;
      break;
    default:
      // The close box or Escape: an OK box is answered OK; a Yes/No box
      // waits for one of its buttons.
      if (box->buttons == BoxButtons::YesNo) return;
      answer = BoxAnswer::Ok;
      break;
  }
  // Written before the push, because the push may wake the waiting thread at once; the closing
  // thus precedes anything that thread reports next.
  if (box->report->Enabled()) box->report->Line("box \"" + box->caption + "\" closed");
  box->answer->Push(answer);
  // Comes last: destroying the dialog drops its handlers, and box refers into the data of this
  // one.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Runs when the box has come on screen, by which time its buttons have been laid out and their
// geometry means something. FALSE lets the event go on to other handlers.
gboolean OnBoxMapped(GtkWidget* widget, GdkEvent*, gpointer data) {
  const std::shared_ptr<BoxState>& box = *static_cast<std::shared_ptr<BoxState>*>(data);
  ControlReport& report = *box->report;
  if (!report.Enabled()) return FALSE;
  report.Line("box \"" + box->caption + "\" shown");
  std::string text;
  // A line feed is written as a backslash and an n, so a text of two lines still takes a single
  // line in the report.
  for (const char c : box->text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
  report.Line("text \"" + text + "\"");
  const struct {
    gint response;
    const char* name;
  } buttons[] = {{GTK_RESPONSE_OK, "ok"}, {GTK_RESPONSE_YES, "yes"}, {GTK_RESPONSE_NO, "no"}};
  for (const auto& b : buttons) {
    // The lookup gives null for a response that has no button, so an OK box reports one button and
    // a Yes/No box two.
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), b.response)) {
      report.Line(std::string("button ") + b.name + " " + ControlReport::Geometry(button));
    }
  }
  return FALSE;
}

// The document window: 600 x 440, or less on a small screen (never below
// 320 x 240), set off down and to the right of the menu when it is shown, so
// that it does not lie exactly over a menu of the common 640 x 480.
void PlaceDocument(GtkWindow* window, GtkMainWindow& menu) {
  int width = 600, height = 440;
  // Stands in for the screen when no monitor can be found.
  GdkRectangle area{0, 0, 1024, 768};
  if (GdkDisplay* display = gdk_display_get_default()) {
    // A display need not have a primary monitor; the first one serves then.
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
      monitor = gdk_display_get_monitor(display, 0);
    if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &area);
  }
  // The size gives way to the screen first and to the minimum last. On 640 x 480 the width stays
  // min(600, 600) = 600 and the height becomes min(440, 420) = 420; on a screen 320 wide, 280 is
  // raised to 320.
  width = std::max(std::min(width, area.width - 40), 320);
  height = std::max(std::min(height, area.height - 60), 240);
  gtk_window_set_default_size(window, width, height);
  if (!menu.OwnerShown()) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    return;
  }
  int x = 0, y = 0;
  gtk_window_get_position(menu.Owner(), &x, &y);
  // Keeps the window on the monitor: with a menu at x = 500 on a 1024 wide screen, 564 is pulled
  // back to 1024 - 600 = 424. The inner max matters when the window is wider than the area, as
  // std::clamp must not be given an upper bound below the lower one.
  x = std::clamp(x + 64, area.x, std::max(area.x, area.x + area.width - width));
  y = std::clamp(y + 48, area.y, std::max(area.y, area.y + area.height - height - 30));
  gtk_window_move(window, x, y);
}

// Centring on the parent relies on the transient owner being set. While the main window is not
// shown there is nothing to centre on, so the dialog stands alone in the middle of the screen.
void Place(GtkWindow* dialog, GtkMainWindow& owner) {
  if (owner.OwnerShown()) {
    gtk_window_set_transient_for(dialog, owner.Owner());
    gtk_window_set_position(dialog, GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(dialog, GTK_WIN_POS_CENTER);
  }
}

}  // namespace

GtkUi::GtkUi(MainThread& main, GtkMainWindow& window, Files& files, ControlReport& report)
    : main_(main), window_(window), files_(files), report_(report) {
  style_ = gtk_css_provider_new();
  gtk_css_provider_load_from_data(style_, kStyle, -1, nullptr);
  // There is no default screen without a display; the provider then exists but is not installed,
  // and the destructor makes the same check.
  if (GdkScreen* screen = gdk_screen_get_default()) {
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(style_),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
}

GtkUi::~GtkUi() {
  if (GdkScreen* screen = gdk_screen_get_default()) {
    gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(style_));
  }
  // Gives up the reference from gtk_css_provider_new; the screen held one of its own.
  g_object_unref(style_);
}

BoxAnswer GtkUi::ShowMessageBox(const BoxRequest& request) {
  auto box = std::make_shared<BoxState>();
  box->answer = std::make_shared<Mailbox<BoxAnswer>>();
  box->buttons = request.buttons;
  box->report = &report_;
  box->caption = Utf8(request.caption);
  box->text = Utf8(request.text);
  const std::string text = box->text;
  const BoxIcon icon = request.icon;
  const bool defaultNo = request.defaultNo;
  // The answer when the main loop ends before the user chooses: OK for an OK box, otherwise the
  // button that would have been the default.
  const BoxAnswer fallback =
      request.buttons == BoxButtons::Ok ? BoxAnswer::Ok : (defaultNo ? BoxAnswer::No : BoxAnswer::Yes);

  // Captures copies, not references to the request or to locals, since this runs later and on
  // another thread than the caller's, unless the caller is the main thread.
  main_.Post([this, box, text, icon, defaultNo] {
    GtkMessageType type = GTK_MESSAGE_OTHER;
    const char* iconName = nullptr;
    switch (icon) {
      case BoxIcon::None:
        break;
      case BoxIcon::Warning:
        type = GTK_MESSAGE_WARNING;
        iconName = "dialog-warning";
        break;
      case BoxIcon::Information:
        type = GTK_MESSAGE_INFO;
        iconName = "dialog-information";
        break;
    }
    // The text goes through "%s" so that a percent sign in it is shown and not read as a format.
    // The parent is null here because Place decides on the owner.
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", text.c_str());
    GtkWindow* win = GTK_WINDOW(dialog);
    gtk_window_set_title(win, box->caption.c_str());
    // An OK box closes by its close box (answered OK); a Yes/No box has none.
    SetTitleBar(win, box->caption, box->buttons == BoxButtons::Ok);
    gtk_window_set_resizable(win, FALSE);
    Place(win, window_);
    gtk_style_context_add_class(gtk_widget_get_style_context(dialog), "ostrel-box");
    if (iconName != nullptr) {
      // A message dialog shows an icon only when given an image, and the
      // image only once it is shown itself.
      GtkWidget* image = gtk_image_new_from_icon_name(iconName, GTK_ICON_SIZE_DIALOG);
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
      G_GNUC_END_IGNORE_DEPRECATIONS
      gtk_widget_show(image);
    }
    gint preferred = GTK_RESPONSE_OK;
    const auto add = [&](const char* label, gint response) {
      GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), label, response);
      gtk_widget_set_size_request(button, kBoxButtonWidth, kBoxButtonHeight);
    };
    if (box->buttons == BoxButtons::Ok) {
      add("OK", GTK_RESPONSE_OK);
    } else {
      // The underscore makes the next letter a mnemonic, so Alt+Y and Alt+N press these buttons.
      add("はい(_Y)", GTK_RESPONSE_YES);
      add("いいえ(_N)", GTK_RESPONSE_NO);
      gtk_window_set_deletable(win, FALSE);
      preferred = defaultNo ? GTK_RESPONSE_NO : GTK_RESPONSE_YES;
    }
    // The buttons keep their size, side by side in the middle, as a box's do.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* area = gtk_dialog_get_action_area(GTK_DIALOG(dialog));
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (GTK_IS_BUTTON_BOX(area)) gtk_button_box_set_layout(GTK_BUTTON_BOX(area), GTK_BUTTONBOX_CENTER);
    // Has to follow the adding of the buttons, as GTK looks for the default among those already
    // there.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), preferred);
    // Enter presses a focused button whatever the default is, so the focus must agree with it:
    // with defaultNo the box starts on No.
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), preferred)) {
      gtk_widget_grab_focus(button);
    }
    // Each connection gets a shared_ptr of its own, which Forget deletes; sharing one between the
    // two would free it twice.
    g_signal_connect_data(dialog, "response", G_CALLBACK(&OnBoxResponse), new std::shared_ptr<BoxState>(box),
                          &Forget, GConnectFlags{});
    g_signal_connect_data(dialog, "map-event", G_CALLBACK(&OnBoxMapped), new std::shared_ptr<BoxState>(box),
                          &Forget, GConnectFlags{});
    // Shown after the handlers are connected, so that the first map-event is not missed.
    gtk_widget_show(dialog);
  });
  // On the main thread this wait runs the main context, which is what builds the box; on another
  // thread it sleeps until OnBoxResponse pushes.
  return box->answer->Take(main_).value_or(fallback);
}

int GtkUi::RunDialog(const DialogTemplate& dialog, DialogHandler& handler) {
  GtkWindow* owner = nullptr;
  // The main window may be asked about on the main thread only. The owner stays null when that
  // window is not shown, and also when the loop is over and Call runs nothing.
  main_.Call([&] { owner = window_.OwnerShown() ? window_.Owner() : nullptr; });
  // The host stays while its widgets may still call back into it: when the
  // loop ended before they could be destroyed, it stays to the end.
  auto host = std::make_unique<GtkDialogHost>(main_, report_, dialog, owner);
  const int result = host->Run(handler);
  if (main_.Closed()) host.release();
  return result;
}

bool GtkUi::BrowseFolder(const char* title, Text& path) {
  // Shared with the browser's callback, which may still hold it after this method has returned
  // because the loop ended.
  auto chosen = std::make_shared<Mailbox<std::optional<Text>>>();
  const std::string text = Utf8(title);
  // Looked up on the calling thread, before anything is posted.
  const std::optional<Text> start = NearestFolder(files_, path.view());
  main_.Post([this, chosen, text, start] {
    GtkWindow* owner = window_.OwnerShown() ? window_.Owner() : nullptr;
    ShowFolderBrowser(files_, report_, owner, text, start,
                      [chosen](std::optional<Text> folder) { chosen->Push(std::move(folder)); });
  });
  const std::optional<std::optional<Text>> answer = chosen->Take(main_);
  // Two ways to have no folder: the outer optional is empty when the main loop ended, the inner
  // one when the browser gave back none. In both cases path keeps its old value.
  if (!answer || !*answer) return false;
  path = **answer;
  return true;
}

namespace {

// The document's text for the view: converted from CP932, line breaks as
// "\n" whatever the file used.
std::string DocumentText(const std::vector<std::uint8_t>& bytes) {
  const std::string utf8 =
      Cp932ToUtf8Lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::string text;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // A CR, alone or with an LF after it, gives one line break: "a\r\nb\rc" becomes "a\nb\nc".
    if (utf8[i] == '\r') {
      text.push_back('\n');
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else if (utf8[i] != '\0') {
      // Zero bytes are left out, because the text buffer takes valid UTF-8 without any.
      text.push_back(utf8[i]);
    }
  }
  return text;
}

// Kept alive by the posted work and then by the window's handlers, as ShowDocument does not stay
// for it. The report is not owned and must outlive the window.
struct DocumentState {
  ControlReport* report = nullptr;
  std::string title;
};

void ForgetDocument(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<DocumentState>*>(data); }

gboolean OnDocumentMapped(GtkWidget* widget, GdkEvent*, gpointer data) {
  const std::shared_ptr<DocumentState>& state = *static_cast<std::shared_ptr<DocumentState>*>(data);
  if (state->report->Enabled()) {
    state->report->Line("document \"" + state->title + "\" shown " + ControlReport::Geometry(widget));
  }
  return FALSE;
}

// Escape closes the document, as the close box does.
gboolean OnDocumentKey(GtkWidget* widget, GdkEventKey* event, gpointer) {
  // Other keys are passed on, so the view can still scroll by keyboard.
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  gtk_widget_destroy(widget);
  return TRUE;
}

// Tied to the destruction and not to a key or button, so the close box and Escape are reported
// alike.
void OnDocumentDestroyed(GtkWidget*, gpointer data) {
  const std::shared_ptr<DocumentState>& state = *static_cast<std::shared_ptr<DocumentState>*>(data);
  if (state->report->Enabled()) state->report->Line("document \"" + state->title + "\" closed");
}

}  // namespace

// True means that the file was read, not that the window is already up. A null path counts as
// unreadable.
bool GtkUi::ShowDocument(const char* path) {
  std::vector<std::uint8_t> bytes;
  if (path == nullptr || !files_.ReadAll(path, bytes)) return false;
  auto state = std::make_shared<DocumentState>();
  state->report = &report_;
  state->title = Utf8(std::string(NameOf(path)).c_str());
  std::string text = DocumentText(bytes);

  main_.Post([this, state, text = std::move(text)] {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(window);
    gtk_window_set_title(win, state->title.c_str());
    SetTitleBar(win, state->title, true);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "ostrel-document");
    // A window of its own, as Notepad's would be: not modal and not kept
    // above the menu, which goes on while the document is read.
    PlaceDocument(win, window_);

    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    // A text view does not wrap by default, so long lines need the horizontal bar.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    GtkWidget* view = gtk_text_view_new();
    GtkTextView* textView = GTK_TEXT_VIEW(view);
    gtk_text_view_set_editable(textView, FALSE);
    gtk_text_view_set_cursor_visible(textView, FALSE);
    gtk_text_view_set_monospace(textView, TRUE);
    gtk_text_view_set_left_margin(textView, 8);
    gtk_text_view_set_right_margin(textView, 8);
    gtk_text_view_set_top_margin(textView, 4);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(textView), text.c_str(),
                             static_cast<gint>(text.size()));
    gtk_container_add(GTK_CONTAINER(scroller), view);
    gtk_container_add(GTK_CONTAINER(window), scroller);
    g_signal_connect_data(window, "map-event", G_CALLBACK(&OnDocumentMapped),
                          new std::shared_ptr<DocumentState>(state), &ForgetDocument, GConnectFlags{});
    g_signal_connect(window, "key-press-event", G_CALLBACK(&OnDocumentKey), nullptr);
    g_signal_connect_data(window, "destroy", G_CALLBACK(&OnDocumentDestroyed),
                          new std::shared_ptr<DocumentState>(state), &ForgetDocument, GConnectFlags{});
    // Shows the scroller and the view along with the window; as children added by hand, they would
    // otherwise stay hidden.
    gtk_widget_show_all(window);
  });
  return true;
}

}  // namespace ostrel::platform::gtk
