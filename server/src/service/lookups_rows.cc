#include "service/lookups_rows.h"

#include <vector>

namespace peer::service::lookup_rows {

Outcome refused(const std::string& message) { return Outcome::error(tavix::ErrorCode::handler, message); }

Outcome not_found(const std::string& what, std::uint32_t id) {
  return refused(what + " " + std::to_string(id) + " non trovato");
}

std::optional<std::uint32_t> some_id(const json& optional) {
  if (optional.value("variant", std::string()) != "Some") return std::nullopt;
  return optional.at("value").get<std::uint32_t>();
}

json optional_id(std::optional<std::uint32_t> id) {
  if (!id) return {{"variant", "None"}};
  return {{"variant", "Some"}, {"value", *id}};
}

const std::vector<std::string>& registry_change_domains() {
  static const std::vector<std::string> domains = {"anagrafiche", "select-data"};
  return domains;
}

void publish_registry_change(CallContext& c) { c.app.events.publish(c.user.id, registry_change_domains()); }

}  // namespace peer::service::lookup_rows
