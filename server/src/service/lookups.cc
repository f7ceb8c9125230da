/*
 * Answers the customer select and the two lookups that depend on a chosen customer, and registers
 * them along with the registry, municipality, agent and payment method handlers. Customer rows
 * come from the loaded data set while agent names are read from the database, so the agents lookup
 * joins the two by id. Reply rows use numbered string keys, with "0" holding the id.
 */
#include "service/lookups.h"

#include <map>
#include <string>

#include "service/lookups_agents.h"
#include "service/lookups_municipalities.h"
#include "service/lookups_registry.h"
#include "service/lookups_rows.h"
#include "store/registries.h"

namespace peer::service {

namespace {

using lookup_rows::customers;
using lookup_rows::not_found;

std::uint32_t id_argument(const CallContext& c, std::size_t index) {
  return c.arguments.at(index).get<std::uint32_t>();
}

// Scans in order and returns a pointer to the first matching row, not a copy. Null means no such
// id, and both callers check for it before reading.
const json* customer(const app::DataSet& data, std::uint32_t id) {
  for (const json& c : customers(data)) {
    if (c.at("id").get<std::uint32_t>() == id) return &c;
  }
  return nullptr;
}

Outcome customers_lookup(CallContext& c) {
  json rows = json::array();
  for (const json& k : customers(*c.app.data)) {
    rows.push_back({{"0", k.at("id")}, {"1", k.at("business_name")}, {"2", k.at("vat_number")}});
  }
  return Outcome::value(c.endpoint, rows);
}

Outcome customer_sites(CallContext& c) {
  const std::uint32_t id = id_argument(c, 0);
  const json* k = customer(*c.app.data, id);
  if (k == nullptr) return not_found("Cliente", id);
  json rows = json::array();
  // A customer without a "sites" key yields an empty array here, so the reply is an empty list and
  // not an error.
  for (const json& site : k->value("sites", json::array())) {
    rows.push_back({{"0", site.at("id")}, {"1", site.at("description")}, {"2", site.at("address")}});
  }
  return Outcome::value(c.endpoint, rows);
}

Outcome customer_agents(CallContext& c) {
  const std::uint32_t id = id_argument(c, 0);
  const json* k = customer(*c.app.data, id);
  if (k == nullptr) return not_found("Cliente", id);
  json rows = json::array();
  for (const json& agent_id : k->value("agent_ids", json::array())) {
    // An id the registry does not know is skipped: agent_ids [3, 9] with only agent 3 stored gives
    // one row.
    if (const auto agent = store::registries::agent(*c.app.db, agent_id.get<std::uint32_t>()))
      rows.push_back({{"0", agent->id}, {"1", agent->ragione_sociale}});
  }
  return Outcome::value(c.endpoint, rows);
}

}  // namespace

void add_lookup_handlers(Handlers& handlers) {
  handlers.add("clienti_select::get_clienti", customers_lookup, kEveryUser);
  handlers.add("clienti_select::get_sedi_cliente", customer_sites, kEveryUser);
  handlers.add("clienti_select::get_agenti_cliente", customer_agents, kEveryUser);
  add_registry_handlers(handlers);
  add_municipality_handlers(handlers);
  add_agent_handlers(handlers);
  add_payment_method_handlers(handlers);
}

}  // namespace peer::service
