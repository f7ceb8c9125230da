#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The native handle that the cloak layer works on (an X11 window id here).
struct NativeHandle {
  std::uint64_t id = 0;
};

struct PhysicalSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

// Named places on the window's monitor work area for the positioner.
enum class WindowPosition {
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
  kTopCenter,
  kBottomCenter,
  kLeftCenter,
  kRightCenter,
  kCenter,
};

[[nodiscard]] std::optional<WindowPosition> parse_window_position(std::string_view name);

// A window of the shell as the plug-ins and host commands see it; GTK behind it in the program,
// fakes in the tests. Called on the main thread only.
class HostWindow {
 public:
  virtual ~HostWindow() = default;

  virtual std::string_view label() const = 0;
  // No value when the window has no native handle of the kind the cloak layer needs.
  virtual std::optional<NativeHandle> native_handle() const = 0;

  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_visible() const = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual PhysicalSize outer_size() const = 0;
  virtual double scale_factor() const = 0;
  virtual std::string title() const = 0;

  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void close() = 0;
  virtual void start_dragging() = 0;
  virtual void set_size(LogicalSize size) = 0;
  virtual void set_min_size(std::optional<LogicalSize> size) = 0;
  virtual void set_resizable(bool resizable) = 0;
  virtual void show() = 0;
  virtual void move_to(WindowPosition position) = 0;

  // Runs `answer` once the window's state has settled: at once, unless a state change that the
  // shell itself requested (the maximize of the start) is still under way.
  virtual void when_settled(const std::function<void()>& answer) { answer(); }
};

}  // namespace vantrel
