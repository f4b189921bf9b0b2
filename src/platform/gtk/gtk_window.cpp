/*
 * Puts the renderer's frames into a shaped GTK window and turns the window's input and life-cycle
 * signals into WindowEvents calls. Create builds the window hidden and connects the static
 * handlers, which get the object back as their user data. A frame moves from staging_ through
 * pending_ to front_ by buffer swaps, and OnDraw paints front_. Window work asked for from other
 * threads goes through MainThread, waiting with Call or queued with Post. Close requests meet in
 * Close, and the destroy signal resets the state through Forget. Before Create, Show, Restore and
 * the close calls do nothing.
 */
#include "platform/gtk/gtk_window.h"

#include <cmath>
#include <string>

#include "core/cp932.h"

namespace ostrel::platform::gtk {
namespace {

// The caller owns the returned reference and must unref it. Null stands for an empty name, a path
// with no host file or a failed load, and Create then goes on without that icon or cursor.
GdkPixbuf* LoadPixbuf(Files& files, const Path& file) {
  if (file.empty()) return nullptr;
  const std::optional<std::string> host = files.HostPath(file.c_str());
  if (!host) return nullptr;
  return gdk_pixbuf_new_from_file(host->c_str(), nullptr);
}

// The casts through uint32 stop sign extension: x = 3, y = -1 packs to 0x00000003FFFFFFFF, while a
// directly widened y would set all the high bits and wipe out x.
std::uint64_t Pack(int x, int y) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
}

}  // namespace

GtkMainWindow::GtkMainWindow(MainThread& main, Files& files) : main_(main), files_(files) {}

GtkMainWindow::~GtkMainWindow() {
  // The window procedure may be gone already: nothing more reaches it.
  events_ = nullptr;
  if (window_ != nullptr) {
    // Disconnected before the destroy, so OnDestroy does not run on an object being torn down;
    // window_ is therefore cleared by hand below.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
    window_ = nullptr;
  }
  if (shape_ != nullptr) cairo_region_destroy(shape_);
}

// False when a window already exists or when the main thread no longer takes work. The events
// object is kept by pointer, so it must outlive the window's use of it.
bool GtkMainWindow::Create(const WindowSpec& spec, WindowEvents& events) {
  bool created = false;
  main_.Call([&] {
    if (window_ != nullptr) return;
    events_ = &events;
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    window_ = w;
    GtkWindow* win = GTK_WINDOW(w);
    gtk_window_set_title(win, Cp932ToUtf8Lossy(spec.title.view()).c_str());
    gtk_window_set_decorated(win, FALSE);
    gtk_window_set_resizable(win, FALSE);
    gtk_widget_set_size_request(w, spec.width, spec.height);
    gtk_window_set_default_size(win, spec.width, spec.height);
    gtk_window_move(win, spec.x, spec.y);
    gtk_widget_set_app_paintable(w, TRUE);
    gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                 GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_STRUCTURE_MASK |
                                 GDK_KEY_PRESS_MASK);

    GdkScreen* screen = gtk_widget_get_screen(w);
    if (spec.region && gdk_screen_is_composited(screen)) {
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) {
        // The visual has to be chosen before the window is realized further down; a realized
        // window keeps the one it has.
        gtk_widget_set_visual(w, rgba);
        alpha_ = true;
      }
    }
    if (spec.region) {
      shape_ = cairo_region_create();
      for (const RegionRect& r : spec.region->rects) {
        // Right and bottom are exclusive: {10, 20, 110, 50} becomes 100 by 30 at (10, 20). Empty
        // or inverted rectangles are skipped, since their width or height would not be positive.
        if (r.right <= r.left || r.bottom <= r.top) continue;
        const cairo_rectangle_int_t rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
        cairo_region_union_rectangle(shape_, &rect);
      }
      gtk_widget_shape_combine_region(w, shape_);
      if (alpha_) gtk_widget_input_shape_combine_region(w, shape_);
    }

    g_signal_connect(w, "draw", G_CALLBACK(&GtkMainWindow::OnDraw), this);
    g_signal_connect(w, "button-press-event", G_CALLBACK(&GtkMainWindow::OnButtonPress), this);
    g_signal_connect(w, "button-release-event", G_CALLBACK(&GtkMainWindow::OnButtonRelease), this);
    g_signal_connect(w, "motion-notify-event", G_CALLBACK(&GtkMainWindow::OnMotion), this);
    g_signal_connect(w, "enter-notify-event", G_CALLBACK(&GtkMainWindow::OnCrossing), this);
    g_signal_connect(w, "leave-notify-event", G_CALLBACK(&GtkMainWindow::OnCrossing), this);
    g_signal_connect(w, "configure-event", G_CALLBACK(&GtkMainWindow::OnConfigure), this);
    g_signal_connect(w, "delete-event", G_CALLBACK(&GtkMainWindow::OnDelete), this);
    g_signal_connect(w, "key-press-event", G_CALLBACK(&GtkMainWindow::OnKeyPress), this);
    g_signal_connect(w, "destroy", G_CALLBACK(&GtkMainWindow::OnDestroy), this);

    if (GdkPixbuf* icon = LoadPixbuf(files_, spec.iconFile)) {
      gtk_window_set_icon(win, icon);
      g_object_unref(icon);
    }
    // Realizing creates the GdkWindow that the cursor is set on, without showing anything yet.
    gtk_widget_realize(w);
    if (GdkPixbuf* image = LoadPixbuf(files_, spec.cursorFile)) {
      // -1, -1: the hot spot the .cur file gives (the loader's x_hot/y_hot).
      GdkCursor* cursor = gdk_cursor_new_from_pixbuf(gtk_widget_get_display(w), image, -1, -1);
      gdk_window_set_cursor(gtk_widget_get_window(w), cursor);
      if (cursor != nullptr) g_object_unref(cursor);
      g_object_unref(image);
    }
    created = true;
  });
  return created;
}

// Takes the primary monitor, or the first one when none is marked primary. Both sizes stay 0 when
// there is no display or monitor, or when the call could not run.
void GtkMainWindow::ScreenSize(int& width, int& height) {
  width = 0;
  height = 0;
  main_.Call([&] {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
      monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    width = area.width;
    height = area.height;
  });
}

// Must run on the main thread, otherwise it returns 0 at once. The exit code counts only after
// PostQuit; a loop ended by appRunning going to zero also returns 0.
int GtkMainWindow::RunMessageLoop(const std::atomic<std::uint8_t>& appRunning) {
  if (!main_.IsCurrent()) return 0;
  // The loop sleeps in the main context until an event or a wake-up comes;
  // a wake-up that comes while it looks at the flags makes the next
  // iteration return at once.
  while (!quit_.load() && appRunning.load() != 0) g_main_context_iteration(nullptr, TRUE);
  return quit_.load() ? exitCode_.load() : 0;
}

// Whoever clears appRunning needs this call, because the loop may be asleep and tests the flag
// only between iterations.
void GtkMainWindow::WakeLoop() { g_main_context_wakeup(nullptr); }

void GtkMainWindow::PostQuit(int exitCode) {
  // Stored before quit_, so a loop that sees the flag also reads the code that belongs to it.
  exitCode_.store(exitCode);
  quit_.store(true);
  g_main_context_wakeup(nullptr);
}

void GtkMainWindow::Close() {
  if (window_ == nullptr || events_ == nullptr) return;
  // OnClose may itself lead to the window's destruction, so window_ is tested again after it
  // returns. A false answer keeps the window open.
  if (events_->OnClose() && window_ != nullptr) gtk_widget_destroy(window_);
}

// Returns after the close has been handled, whereas PostClose only queues it and returns.
void GtkMainWindow::SendClose() {
  main_.Call([this] { Close(); });
}

void GtkMainWindow::PostClose() {
  main_.Post([this] { Close(); });
}

void GtkMainWindow::Restore() {
  main_.Post([this] {
    if (window_ == nullptr) return;
    TakeFrame();
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_present(GTK_WINDOW(window_));
  });
}

void GtkMainWindow::Show() {
  main_.Post([this] {
    if (window_ == nullptr) return;
    // The frame that asked for the window to be shown is painted with it.
    TakeFrame();
    gtk_widget_show(window_);
  });
}

void GtkMainWindow::Present(const FrameView& frame) {
  // A row needs three bytes per pixel, so a width of 5 needs a stride of at least 15; larger
  // strides are padding. A rejected frame leaves the previous one on the screen.
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 || frame.stride < 3 * frame.width)
    return;
  std::lock_guard<std::mutex> presenting(presentMutex_);
  const std::size_t w = static_cast<std::size_t>(frame.width);
  const std::size_t h = static_cast<std::size_t>(frame.height);
  // The swaps hand old buffers back to staging_, so at a steady frame size this soon stops
  // allocating.
  staging_.pixels.resize(w * h);
  staging_.width = frame.width;
  staging_.height = frame.height;
  // Bottom-up BGR in, top-down xRGB out, opaque for an alpha visual.
  for (std::size_t y = 0; y < h; ++y) {
    // Rows are flipped here: with h = 3, output row 0 reads input row 2.
    const std::uint8_t* in = frame.pixels + (h - 1 - y) * static_cast<std::size_t>(frame.stride);
    std::uint32_t* out = staging_.pixels.data() + y * w;
    for (std::size_t x = 0; x < w; ++x, in += 3) {
      // Bytes 0x10, 0x20, 0x30 (blue, green, red) become 0xFF302010.
      out[x] = 0xFF000000u | (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[1]} << 8) | in[0];
    }
  }
  bool schedule = false;
  {
    std::lock_guard<std::mutex> lock(frameMutex_);
    // A pending frame the main thread has not taken yet comes back as staging_ and is overwritten
    // by the next Present, so the newest frame wins and the renderer does not wait for drawing.
    std::swap(staging_, pending_);
    hasPending_ = true;
    schedule = !repaintQueued_;
    repaintQueued_ = true;
  }
  // Posted after frameMutex_ is released, so it is not held while the work queue's own lock is
  // taken.
  if (schedule) {
    main_.Post([this] {
      TakeFrame();
      if (window_ != nullptr) gtk_widget_queue_draw(window_);
    });
  }
}

void GtkMainWindow::TakeFrame() {
  std::lock_guard<std::mutex> lock(frameMutex_);
  // From here on the next Present schedules a repaint again.
  repaintQueued_ = false;
  if (!hasPending_) return;
  // front_ changes only here, on the main thread, which is why OnDraw can read it without the
  // lock.
  std::swap(pending_, front_);
  hasPending_ = false;
}

// On false, x and y are left untouched. Going through int32 restores negative coordinates.
bool GtkMainWindow::CursorClientPos(int& x, int& y) {
  const std::uint64_t p = pointer_.load();
  if (p == kNoPointer) return false;
  x = static_cast<std::int32_t>(static_cast<std::uint32_t>(p >> 32));
  y = static_cast<std::int32_t>(static_cast<std::uint32_t>(p & 0xFFFFFFFFu));
  return true;
}

void GtkMainWindow::BeginDrag() { dragArmed_.store(true); }

void GtkMainWindow::EndDrag() { dragArmed_.store(false); }

GtkWindow* GtkMainWindow::Owner() const { return window_ != nullptr ? GTK_WINDOW(window_) : nullptr; }

bool GtkMainWindow::OwnerShown() const { return window_ != nullptr && gtk_widget_get_visible(window_); }

void GtkMainWindow::PointerAt(double x, double y) {
  // Floor, not truncation: -0.5 must become -1, or a pointer just left of the window would count
  // as column 0.
  PointerTo(Pack(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))));
}

void GtkMainWindow::PointerTo(std::uint64_t packed) {
  // Motion events come far more often than the pixel changes.
  if (pointer_.exchange(packed) != packed && events_ != nullptr) events_->OnPointerMove();
}

// Leaves events_ set, because OnDestroy still has to report through it.
void GtkMainWindow::Forget() {
  window_ = nullptr;
  pointer_.store(kNoPointer);
  dragArmed_.store(false);
}

gboolean GtkMainWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* me = static_cast<GtkMainWindow*>(self);
  if (me->alpha_) {
    // SOURCE replaces the pixels; with the default operator, painting a fully transparent colour
    // would change nothing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    if (me->shape_ != nullptr) {
      gdk_cairo_region(cr, me->shape_);
      // Keeps both the black fill and the frame inside the region, so the cleared area around it
      // stays transparent.
      cairo_clip(cr);
    }
  }
  const Frame& f = me->front_;
  if (f.pixels.empty()) {
    // Shown before any frame (a box asked for the window): black, as an
    // empty back buffer would paint.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    return TRUE;
  }
  // The surface borrows front_'s pixels without copying, so it is destroyed before returning,
  // ahead of any later swap or resize. The opaque alpha byte set by Present also satisfies
  // ARGB32's premultiplied format.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(f.pixels.data())),
      me->alpha_ ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, f.width, f.height, f.width * 4);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(surface);
  return TRUE;
}

gboolean GtkMainWindow::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* me = static_cast<GtkMainWindow*>(self);
  // Updated before OnPress, so a handler asking CursorClientPos gets the point of this press.
  me->PointerAt(event->x, event->y);
  // A double click also reports its second press as a plain press; the
  // extra double-click event is not a press of its own.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  me->pressButton_ = event->button;
  me->pressRootX_ = event->x_root;
  me->pressRootY_ = event->y_root;
  // Drops an arm left from an earlier press; it must come before OnPress, which may arm a new
  // drag.
  me->dragArmed_.store(false);
  if (me->events_ != nullptr) me->events_->OnPress();
  return TRUE;
}

gboolean GtkMainWindow::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* me = static_cast<GtkMainWindow*>(self);
  me->PointerAt(event->x, event->y);
  // A click released without motion leaves no armed drag behind for a later one.
  if (event->button == GDK_BUTTON_PRIMARY) me->dragArmed_.store(false);
  return FALSE;
}

gboolean GtkMainWindow::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* me = static_cast<GtkMainWindow*>(self);
  me->PointerAt(event->x, event->y);
  // The button is tested first, so motion without it does not use up the arm. The exchange then
  // lets one press start at most one drag.
  if ((event->state & GDK_BUTTON1_MASK) != 0 && me->dragArmed_.exchange(false) && me->window_ != nullptr) {
    // From the point of the press, so the window keeps its offset to the
    // pointer as a caption drag does.
    gtk_window_begin_move_drag(GTK_WINDOW(me->window_), static_cast<gint>(me->pressButton_),
                               static_cast<gint>(me->pressRootX_), static_cast<gint>(me->pressRootY_),
                               event->time);
  }
  return FALSE;
}

gboolean GtkMainWindow::OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  auto* me = static_cast<GtkMainWindow*>(self);
  // A leave into a child window is still over the window; a leave for a
  // grab (the drag) keeps reporting through the grab's motion events.
  if (event->type == GDK_LEAVE_NOTIFY && event->detail != GDK_NOTIFY_INFERIOR &&
      event->mode == GDK_CROSSING_NORMAL) {
    me->PointerTo(kNoPointer);
  } else if (event->type == GDK_ENTER_NOTIFY) {
    me->PointerAt(event->x, event->y);
  }
  return FALSE;
}

gboolean GtkMainWindow::OnConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer self) {
  auto* me = static_cast<GtkMainWindow*>(self);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr) return FALSE;
  // The client area's position on the screen, whatever frame a window
  // manager put around it.
  int x = 0, y = 0;
  gdk_window_get_origin(window, &x, &y);
  // Configure events also come when the origin is unchanged; those are dropped. position_ starts
  // empty, so the first origin is always reported.
  if (me->position_ && me->position_->first == x && me->position_->second == y) return FALSE;
  me->position_ = std::make_pair(x, y);
  if (me->events_ != nullptr) me->events_->OnMove(x, y);
  return FALSE;
}

gboolean GtkMainWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  // The window procedure decides; GTK never destroys on its own.
  static_cast<GtkMainWindow*>(self)->Close();
  return TRUE;
}

gboolean GtkMainWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  // Alt+F4 is the system menu's close, also where no window manager turns
  // it into a close request.
  if (event->keyval == GDK_KEY_F4 && (event->state & GDK_MOD1_MASK) != 0) {
    static_cast<GtkMainWindow*>(self)->Close();
    return TRUE;
  }
  return FALSE;
}

void GtkMainWindow::OnDestroy(GtkWidget*, gpointer self) {
  auto* me = static_cast<GtkMainWindow*>(self);
  // Comes before the event, so a handler that asks for Owner gets null instead of a window being
  // destroyed.
  me->Forget();
  if (me->events_ != nullptr) me->events_->OnDestroy();
}

}  // namespace ostrel::platform::gtk
