#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <vector>

#include "host_window.h"

namespace vantrel::shell {

// The window "main" and its web view, as the plug-ins see it. Holds a reference to both.
class GtkHostWindow final : public HostWindow {
 public:
  // `resized` is called with the new inner size (physical pixels) on every size change.
  GtkHostWindow(std::string label, WebKitWebView* view, std::function<void(PhysicalSize)> resized);
  ~GtkHostWindow() override;
  GtkHostWindow(const GtkHostWindow&) = delete;
  GtkHostWindow& operator=(const GtkHostWindow&) = delete;

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

  std::string_view label() const override { return label_; }
  std::optional<NativeHandle> native_handle() const override;
  bool is_maximized() const override;
  bool is_minimized() const override { return minimized_; }
  bool is_visible() const override;
  PhysicalSize inner_size() const override;
  PhysicalSize outer_size() const override;
  double scale_factor() const override;
  std::string title() const override;
  void minimize() override;
  void toggle_maximize() override;
  void close() override;
  void start_dragging() override;
  void set_size(LogicalSize size) override;
  void set_min_size(std::optional<LogicalSize> size) override;
  void set_resizable(bool resizable) override;
  void show() override;
  void move_to(WindowPosition position) override;
  void when_settled(const std::function<void()>& answer) override;

  // Requests the maximize; until the window manager has carried it out and the web view has its
  // new size (or `limit` has passed), the window's state is unsettled.
  void maximize_and_settle(std::chrono::milliseconds limit);

 private:
  void settle_if_done();
  void settle();

  static void on_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  static gboolean on_visibility(GtkWidget* widget, GdkEventVisibility* event, gpointer self);
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);

  std::string label_;
  GtkWindow* window_;
  WebKitWebView* view_;
  std::function<void(PhysicalSize)> resized_;
  PhysicalSize last_size_{};
  bool minimized_ = false;
  // The maximize under way: the size it started from, its time limit, the answers waiting for it.
  bool maximizing_ = false;
  int unmaximized_width_ = 0;
  int unmaximized_height_ = 0;
  guint settle_limit_ = 0;
  std::vector<std::function<void()>> unsettled_answers_;
};

}  // namespace vantrel::shell
