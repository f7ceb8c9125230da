/*
 * Wraps a GTK top-level window that holds one web view, and translates between GTK's logical
 * pixels and the physical pixels reported to callers. Signal handlers keep the cached size and
 * minimized flag current and also drive the start-up maximize. maximize_and_settle() opens an
 * unsettled period, during which when_settled() queues its callers. Each size or state signal then
 * calls settle_if_done(), and either that or the timer reaches settle(), which releases the queue.
 */
#include "gtk_host_window.h"

#include "x11_compat.h"
#include "x_cloak_layer.h"

#include <cmath>

namespace vantrel::shell {

// Both objects are referenced, so the pointers stay valid even after GTK has destroyed the
// widgets.
GtkHostWindow::GtkHostWindow(std::string label, WebKitWebView* view,
                             std::function<void(PhysicalSize)> resized)
    : label_(std::move(label)),
      window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      view_(WEBKIT_WEB_VIEW(g_object_ref_sink(view))),
      resized_(std::move(resized)) {
  g_object_ref_sink(window_);
  // Before the web view is added, so that this handler runs ahead of the web view's own.
  g_signal_connect(window_, "visibility-notify-event", G_CALLBACK(on_visibility), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(view_, "size-allocate", G_CALLBACK(on_size_allocate), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
}

GtkHostWindow::~GtkHostWindow() {
  // The timer and the signal handlers carry a raw pointer to this object, so they must go before
  // it does.
  if (settle_limit_ != 0) g_source_remove(settle_limit_);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_object_unref(view_);
  g_object_unref(window_);
}

void GtkHostWindow::on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self) {
  auto* window = static_cast<GtkHostWindow*>(self);
  const PhysicalSize size = window->inner_size();
  // Runs before the size comparison, because an allocation that repeats the last size can still be
  // the one that completes the maximize.
  window->settle_if_done();
  if (size.width == window->last_size_.width && size.height == window->last_size_.height) return;
  window->last_size_ = size;
  if (window->resized_) window->resized_(size);
}

// While cloaked the window's shape is empty, so X reports it fully obscured; the web view would
// then stop producing frames and the page could never finish its start-up. The report is kept
// from the web view until the cloak is lifted.
gboolean GtkHostWindow::on_visibility(GtkWidget* widget, GdkEventVisibility*, gpointer) {
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  // TRUE ends the signal's emission, so handlers connected later do not see the event; FALSE
  // passes it on.
  return gdk_window != nullptr && XCloakLayer::is_cloaked(gdk_window) ? TRUE : FALSE;
}

gboolean GtkHostWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkHostWindow*>(self);
  // The event carries the complete new state, not just the changed bits, so the flag can be
  // assigned outright.
  window->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  window->settle_if_done();
  return FALSE;
}

// The flag and the starting size are recorded before the request goes out, since settle_if_done()
// compares against them. The timer guarantees an end if the window manager ignores the request.
void GtkHostWindow::maximize_and_settle(std::chrono::milliseconds limit) {
  maximizing_ = true;
  gtk_window_get_size(window_, &unmaximized_width_, &unmaximized_height_);
  settle_limit_ = g_timeout_add(
      static_cast<guint>(limit.count()),
      [](gpointer self) -> gboolean {
        auto* window = static_cast<GtkHostWindow*>(self);
        // Cleared first so that settle() does not remove the source that is running now; the
        // return value removes it.
        window->settle_limit_ = 0;
        window->settle();
        return G_SOURCE_REMOVE;
      },
      this);
  gtk_window_maximize(window_);
}

// The window manager may report the state before or after the new size, and the web view is
// allocated only after both: settled is maximized, with the view allocated at the window's new size.
void GtkHostWindow::settle_if_done() {
  if (!maximizing_ || !is_maximized()) return;
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  // Starting from 1200x800 on a 1920x1080 area, the maximized state may arrive while the size
  // still reads 1200x800, so wait. Next the window reads 1920x1080 with the view still at
  // 1200x800, so wait again; once both match, settle. A window that already had the maximized size
  // never passes this test and is settled by the time limit.
  if (width == unmaximized_width_ && height == unmaximized_height_) return;
  if (gtk_widget_get_allocated_width(GTK_WIDGET(view_)) != width ||
      gtk_widget_get_allocated_height(GTK_WIDGET(view_)) != height) {
    return;
  }
  settle();
}

// Later calls return at once, so the timer and the signals may both get here and each answer still
// runs once.
void GtkHostWindow::settle() {
  if (!maximizing_) return;
  maximizing_ = false;
  if (settle_limit_ != 0) {
    g_source_remove(settle_limit_);
    settle_limit_ = 0;
  }
  // The flag is down and the list moved out before any answer runs, so an answer that calls
  // when_settled() again is served at once and does not alter the list being walked.
  auto answers = std::move(unsettled_answers_);
  unsettled_answers_.clear();
  for (auto& answer : answers) answer();
}

void GtkHostWindow::when_settled(const std::function<void()>& answer) {
  if (maximizing_) {
    // Stores a copy, so the caller's function need not outlive this call.
    unsettled_answers_.push_back(answer);
  } else {
    answer();
  }
}

// Empty until the window is realized, and on a display other than X11.
std::optional<NativeHandle> GtkHostWindow::native_handle() const {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return std::nullopt;
  return NativeHandle{gdk_x11_window_get_xid(gdk_window)};
}

bool GtkHostWindow::is_maximized() const { return gtk_window_is_maximized(window_) != FALSE; }

bool GtkHostWindow::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE; }

// The web view fills the undecorated window, so its allocation is the page's viewport.
PhysicalSize GtkHostWindow::inner_size() const {
  // Widened to 64 bits before multiplying. An allocation of 800x600 at scale 2 gives 1600x1200.
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
  return {std::int64_t{gtk_widget_get_allocated_width(GTK_WIDGET(view_))} * scale,
          std::int64_t{gtk_widget_get_allocated_height(GTK_WIDGET(view_))} * scale};
}

PhysicalSize GtkHostWindow::outer_size() const {
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return {std::int64_t{width} * scale, std::int64_t{height} * scale};
}

double GtkHostWindow::scale_factor() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

std::string GtkHostWindow::title() const {
  // GTK returns null when no title was set.
  const char* title = gtk_window_get_title(window_);
  return title != nullptr ? title : "";
}

void GtkHostWindow::minimize() { gtk_window_iconify(window_); }

void GtkHostWindow::toggle_maximize() {
  if (is_maximized()) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

// Acts like the window manager's close button: a delete-event handler can still refuse.
void GtkHostWindow::close() { gtk_window_close(window_); }

// Called while the page's primary button is down on a drag region: the window manager takes the
// pointer from here.
void GtkHostWindow::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  // A button released before the call arrived would leave the window manager in move mode,
  // eating the user's next click.
  GdkModifierType mask = static_cast<GdkModifierType>(0);
  gdk_device_get_state(pointer, gtk_widget_get_window(GTK_WIDGET(window_)), nullptr, &mask);
  if ((mask & GDK_BUTTON1_MASK) == 0) return;
  int x = 0, y = 0;
  // Root-window coordinates, which the move drag expects.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void GtkHostWindow::set_size(LogicalSize size) {
  // GTK sizes are whole logical pixels, so fractions are rounded: 799.5 becomes 800.
  gtk_window_resize(window_, static_cast<int>(std::lround(size.width)),
                    static_cast<int>(std::lround(size.height)));
}

void GtkHostWindow::set_min_size(std::optional<LogicalSize> size) {
  GdkGeometry hints{};
  if (size) {
    hints.min_width = static_cast<int>(std::lround(size->width));
    hints.min_height = static_cast<int>(std::lround(size->height));
  }
  // With no size the empty mask lifts an earlier minimum, and the zeroed fields are ignored.
  gtk_window_set_geometry_hints(window_, nullptr, &hints, size ? GDK_HINT_MIN_SIZE : GdkWindowHints{});
}

void GtkHostWindow::set_resizable(bool resizable) {
  gtk_window_set_resizable(window_, resizable ? TRUE : FALSE);
}

void GtkHostWindow::show() { gtk_widget_show_all(GTK_WIDGET(window_)); }

void GtkHostWindow::move_to(WindowPosition position) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  // A window not yet realized has no monitor of its own, so the primary one stands in, then the
  // first; with no monitor at all the window stays where it is.
  GdkMonitor* monitor = gdk_window != nullptr ? gdk_display_get_monitor_at_window(display, gdk_window)
                                              : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  // The work area leaves out panels and starts at the monitor's own offset. For an area at x 1920,
  // 1920 wide, and a window 800 wide: left is 1920, right 3040 and center 2480.
  const int left = area.x, right = area.x + area.width - width, center_x = area.x + (area.width - width) / 2;
  const int top = area.y, bottom = area.y + area.height - height,
            center_y = area.y + (area.height - height) / 2;
  // Starts centered on both axes, so the edge cases below override just one coordinate and the
  // corners both.
  int x = center_x, y = center_y;
  switch (position) {
    case WindowPosition::kTopLeft:
      x = left, y = top;
      break;
    case WindowPosition::kTopRight:
      x = right, y = top;
      break;
    case WindowPosition::kBottomLeft:
      x = left, y = bottom;
      break;
    case WindowPosition::kBottomRight:
      x = right, y = bottom;
      break;
    case WindowPosition::kTopCenter:
      y = top;
      break;
    case WindowPosition::kBottomCenter:
      y = bottom;
      break;
    case WindowPosition::kLeftCenter:
      x = left;
      break;
    case WindowPosition::kRightCenter:
      x = right;
      break;
    case WindowPosition::kCenter:
      break;
  }
  gtk_window_move(window_, x, y);
}

}  // namespace vantrel::shell
