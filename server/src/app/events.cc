/*
 * Keeps the listeners in a map and calls them one after another, in order of id, inside publish
 * itself, so the publisher waits until the last one returns.
 */
#include "app/events.h"

namespace peer::app {

std::uint64_t EventBus::subscribe(Listener listener) {
  const std::uint64_t id = next_id_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void EventBus::unsubscribe(std::uint64_t id) { listeners_.erase(id); }

nlohmann::json EventBus::publish(std::uint32_t actor, std::vector<std::string> domains,
                                 std::optional<std::uint64_t> forced_sequence) {
  const std::uint64_t sequence = forced_sequence ? *forced_sequence : ++sequence_;
  // After a forced 10 the next plain event is 11; a forced number below the counter leaves it
  // alone.
  if (forced_sequence && *forced_sequence > sequence_) sequence_ = *forced_sequence;
  nlohmann::json event = {{"sequence", sequence}, {"actor_user_id", actor}, {"domains", std::move(domains)}};
  // Listeners may unsubscribe while being called, so walk a copy.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) listener(event);
  return event;
}

}  // namespace peer::app
