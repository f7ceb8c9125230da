#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/dispatch.h"
#include "store/database.h"

// Helpers of the lookup and registry handlers.
namespace peer::service::lookup_rows {

Outcome refused(const std::string& message);
Outcome not_found(const std::string& what, std::uint32_t id);  // "<what> N non trovato"
// The id of a wire optional value, when it is Some.
std::optional<std::uint32_t> some_id(const json& optional);
json optional_id(std::optional<std::uint32_t> id);
// The data set's customers (an empty list when it has none).
const json& customers(const app::DataSet& data);
// Registry changes refresh the registry screens and every select listing the entries.
const std::vector<std::string>& registry_change_domains();
void publish_registry_change(CallContext& c);

// Runs one store mutation: a refusal, or a failure of the store, answers Handler (15) with nothing
// written; a change that is stored is announced on `domains` (none: no event), after its commit.
template <typename F>
Outcome stored_change_on(CallContext& c, const std::vector<std::string>& domains, F&& mutate) {
  try {
    mutate();
  } catch (const store::Refusal& r) {
    return refused(r.message);
  } catch (const SQLite::Exception& e) {
    return refused(std::string("the change could not be stored: ") + e.what());
  }
  if (!domains.empty()) c.app.events.publish(c.user.id, domains);
  return Outcome::value(c.endpoint, nullptr);
}

// The same for the registries, announced as a registry change.
template <typename F>
Outcome stored_change(CallContext& c, F&& mutate) {
  return stored_change_on(c, registry_change_domains(), std::forward<F>(mutate));
}

}  // namespace peer::service::lookup_rows
