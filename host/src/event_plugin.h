#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "plugin_table.h"

namespace vantrel {

// Hands one event to a callback the page registered with its bridge.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void deliver(std::string_view window_label, std::uint32_t handler, const Json& event) = 0;
};

// The page's event listeners. Main thread only.
class EventHub {
 public:
  explicit EventHub(EventSink& sink) : sink_(sink) {}

  std::uint32_t listen(std::string event, std::string window_label, std::uint32_t handler);
  bool unlisten(std::string_view event, std::uint32_t id);
  // Sends {event, id, payload} to every listener of the event in that window.
  void emit(std::string_view event, std::string_view window_label, const Json& payload);
  // The window's page was replaced: its callbacks are gone, and the next page numbers its own from
  // the start, so the listeners that would call them go too.
  void forget_window(std::string_view window_label);

  [[nodiscard]] static bool valid_event_name(std::string_view event);

 private:
  struct Listener {
    std::string event;
    std::string window_label;
    std::uint32_t handler;
  };
  EventSink& sink_;
  std::map<std::uint32_t, Listener> listeners_;
  std::uint32_t next_id_ = 1;
};

// The event name of the calling window's size changes; the payload is its inner size.
inline constexpr std::string_view kWindowResizedEvent = "window-resized";

class EventPlugin final : public TablePlugin {
 public:
  explicit EventPlugin(EventHub& hub);
};

}  // namespace vantrel
