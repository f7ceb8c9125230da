#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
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
// Registry changes refresh the registry screens and every select listing the entries.
const std::vector<std::string>& registry_change_domains();
// The same followed by `others`, the lists of other areas that show the changed entry (a rename).
std::vector<std::string> registry_change_domains_with(std::initializer_list<std::string_view> others);
void publish_registry_change(CallContext& c);

// The "_export" stream of a table whose handler answers JSON rows: the rows, made by the table's own
// reader from the same arguments (the format comes last and is not a filter), written in the format.
Outcome rows_export(CallContext& c, json rows);

// Registers a table stream answered by `rows` (a Refusal it throws answers Handler) and its "_export" stream
// over the same rows.
void add_rows_table(Handlers& handlers, const std::string& path,
                    const std::function<json(CallContext&)>& rows, const Permission& permission);

// Runs one store mutation: a refusal, or a failure of the store, answers Handler (15) with nothing
// written; a change that is stored is announced, after its commit.
// `mutate` returns the domains to announce (none: nothing is announced).
template <typename F>
Outcome announced_change(CallContext& c, F&& mutate) {
  std::vector<std::string> domains;
  try {
    domains = mutate();
  } catch (const store::Refusal& r) {
    return refused(r.message);
  } catch (const SQLite::Exception& e) {
    return refused(std::string("the change could not be stored: ") + e.what());
  }
  if (!domains.empty()) c.app.events.publish(c.user.id, domains);
  return Outcome::value(c.endpoint, nullptr);
}

// The same, announced on `domains` (none: no event).
template <typename F>
Outcome stored_change_on(CallContext& c, const std::vector<std::string>& domains, F&& mutate) {
  return announced_change(c, [&] {
    mutate();
    return domains;
  });
}

// The same for the registries, announced as a registry change.
template <typename F>
Outcome stored_change(CallContext& c, F&& mutate) {
  return stored_change_on(c, registry_change_domains(), std::forward<F>(mutate));
}

}  // namespace peer::service::lookup_rows
