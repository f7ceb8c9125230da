/*
 * Fans a change out to the registered listeners as one JSON event that names the domains it
 * touched. A subscriber keeps the id it got from subscribe and gives it back to unsubscribe;
 * publish returns the same event it handed to the listeners. The class takes no lock, so callers
 * on several threads have to order their calls themselves.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The invalidation broadcast: every change publishes one event to every open subscription.
namespace peer::app {

// The 14 domain names the client maps to cached reads.
inline const std::vector<std::string>& invalidation_domains() {
  static const std::vector<std::string> names = {"machine-configuration",
                                                 "articoli",
                                                 "giacenze",
                                                 "ordini-a-fornitore",
                                                 "carichi",
                                                 "ordini-da-cliente",
                                                 "scarichi",
                                                 "produzione",
                                                 "clienti",
                                                 "fornitori",
                                                 "anagrafiche",
                                                 "gestione-utenti",
                                                 "user-profile",
                                                 "select-data"};
  return names;
}

class EventBus {
 public:
  using Listener = std::function<void(const nlohmann::json& event)>;

  std::uint64_t subscribe(Listener listener);
  void unsubscribe(std::uint64_t id);
  // Publishes {sequence, actor_user_id, domains}; the sequence counts from 1 unless one is forced.
  nlohmann::json publish(std::uint32_t actor, std::vector<std::string> domains,
                         std::optional<std::uint64_t> forced_sequence = std::nullopt);
  std::size_t subscribers() const { return listeners_.size(); }
  // Restarts the numbering alone: the next unforced event is 1 again, while the listeners and
  // their ids stay.
  void reset() { sequence_ = 0; }

 private:
  std::uint64_t sequence_ = 0;
  // Grows with each subscription and is untouched by reset, so a late unsubscribe cannot hit a
  // newer listener.
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Listener> listeners_;
};

}  // namespace peer::app
