/*
 * Keeps the page's event listeners and sends each emitted event to those that match both its name
 * and its window label. The listen command stores a callback number and answers a listener id,
 * which unlisten takes back together with the event name. The commands check event names before
 * they reach the hub; the hub's own methods do not. The command handlers hold the hub by
 * reference, so it must outlive the plug-in.
 */
#include "event_plugin.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vantrel {

std::uint32_t EventHub::listen(std::string event, std::string window_label, std::uint32_t handler) {
  // Ids start at 1 and count up over all windows and events; removing a listener does not free its
  // id for the next one.
  const std::uint32_t id = next_id_++;
  listeners_.emplace(id, Listener{std::move(event), std::move(window_label), handler});
  return id;
}

bool EventHub::unlisten(std::string_view event, std::uint32_t id) {
  const auto found = listeners_.find(id);
  // The id alone finds the listener, but the name must agree too, so an id paired with the wrong
  // event removes nothing.
  if (found == listeners_.end() || found->second.event != event) return false;
  listeners_.erase(found);
  return true;
}

void EventHub::emit(std::string_view event, std::string_view window_label, const Json& payload) {
  // Copy first: a delivery may add or remove listeners.
  std::vector<std::pair<std::uint32_t, Listener>> targets;
  for (const auto& [id, listener] : listeners_) {
    if (listener.event == event && listener.window_label == window_label) targets.emplace_back(id, listener);
  }
  // The copy fixes who gets this event: a listener removed during an earlier delivery is still
  // called, and one added meanwhile waits for the next emit.
  for (const auto& [id, listener] : targets) {
    sink_.deliver(listener.window_label, listener.handler,
                  Json{{"event", listener.event}, {"id", id}, {"payload", payload}});
  }
}

void EventHub::forget_window(std::string_view window_label) {
  std::erase_if(listeners_,
                [window_label](const auto& entry) { return entry.second.window_label == window_label; });
}

bool EventHub::valid_event_name(std::string_view event) {
  // Taking unsigned char matters: isalnum is undefined for the negative values that a plain char
  // can hold.
  return !event.empty() && std::all_of(event.begin(), event.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

EventPlugin::EventPlugin(EventHub& hub) : TablePlugin("event") {
  const auto event_name = [](const Args& args) {
    std::string event = args.text("event");
    if (!EventHub::valid_event_name(event))
      args.fail("event", "an event name of letters, digits, -, /, : and _");
    return event;
  };
  add("listen", [&hub, event_name](CommandCall& call, const Args& args) {
    const std::string event = event_name(args);
    // Without a target the listener belongs to the calling window. Since the emit command sends to
    // the caller's own label, a listener with another target does not hear this window's emits.
    const std::string label = args.optional_text("target").value_or(std::string(call.window->label()));
    call.reply(Outcome::resolve(hub.listen(event, label, args.id("handler"))));
  });
  add("unlisten", [&hub, event_name](CommandCall& call, const Args& args) {
    const std::string event = event_name(args);
    if (!hub.unlisten(event, args.id("eventId"))) {
      call.reply(
          Outcome::reject("no listener " + std::to_string(args.id("eventId")) + " for event " + event));
      return;
    }
    call.reply(Outcome::resolve());
  });
  add("emit", [&hub, event_name](CommandCall& call, const Args& args) {
    const Json* payload = args.optional("payload");
    // A missing payload is delivered as JSON null, so the event object has its payload key either
    // way.
    hub.emit(event_name(args), call.window->label(), payload != nullptr ? *payload : Json());
    call.reply(Outcome::resolve());
  });
}

}  // namespace vantrel
