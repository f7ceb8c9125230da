#include "service/lookups.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/demo_catalog.h"
#include "service/lookups_agents.h"
#include "service/lookups_municipalities.h"
#include "service/lookups_registry.h"
#include "service/lookups_rows.h"
#include "store/registries.h"

namespace peer::service {

namespace {

using lookup_rows::customers;
using lookup_rows::not_found;

constexpr const char* kSuppliersPath = "fornitori_select::get_fornitori";

std::uint32_t id_argument(const CallContext& c, std::size_t index) {
  return c.arguments.at(index).get<std::uint32_t>();
}

// The label of each id of a canned id-label lookup.
std::map<std::uint32_t, std::string> labels_of(const app::DataSet& data, const std::string& path) {
  std::map<std::uint32_t, std::string> out;
  if (const json* rows = data.response_for(path); rows != nullptr && rows->is_array()) {
    for (const json& row : *rows) out[row.at("0").get<std::uint32_t>()] = row.at("1").get<std::string>();
  }
  return out;
}

const json* customer(const app::DataSet& data, std::uint32_t id) {
  for (const json& c : customers(data)) {
    if (c.at("id").get<std::uint32_t>() == id) return &c;
  }
  return nullptr;
}

// Ten thousand rows take a while to encode, and the answer lasts as long as the catalog: once.
Outcome articles_search(CallContext& c) {
  static std::mutex mutex;
  static std::shared_ptr<const app::DemoCatalog> encoded_for;
  static const flatweave::Layout* encoded_as = nullptr;
  static Bytes body;
  const auto catalog = app::demo_catalog_of(c.app.data->document());
  const std::lock_guard<std::mutex> lock(mutex);
  if (catalog != encoded_for || c.endpoint.result != encoded_as) {
    json rows = json::array();
    for (const app::DemoArticle& a : catalog->articles()) {
      rows.push_back(
          {{"0", a.id}, {"1", a.code}, {"2", a.description}, {"3", a.unit_id}, {"4", a.unit_cost}});
    }
    Outcome o = Outcome::value(c.endpoint, rows);
    if (o.type != Outcome::Type::value) return o;
    body = std::move(o.body);
    encoded_for = catalog;
    encoded_as = c.endpoint.result;
  }
  Outcome o;
  o.body = body;
  return o;
}

Outcome article_suppliers(CallContext& c) {
  const std::uint32_t id = id_argument(c, 0);
  const auto catalog = app::demo_catalog_of(c.app.data->document());
  const app::DemoArticle* article = catalog->find(id);
  if (article == nullptr) return not_found("Articolo", id);
  const auto names = labels_of(*c.app.data, kSuppliersPath);
  json rows = json::array();
  for (const std::uint32_t s : article->supplier_ids) {
    const auto name = names.find(s);
    if (name != names.end()) rows.push_back({{"0", s}, {"1", name->second}});
  }
  return Outcome::value(c.endpoint, rows);
}

Outcome supplier_articles(CallContext& c) {
  const std::uint32_t id = id_argument(c, 0);
  if (labels_of(*c.app.data, kSuppliersPath).count(id) == 0) return not_found("Fornitore", id);
  const auto catalog = app::demo_catalog_of(c.app.data->document());
  json rows = json::array();
  for (const app::DemoArticle* a : catalog->supplied_by(id)) {
    rows.push_back({{"0", a->id}, {"1", a->code}, {"2", a->description}, {"3", a->unit_cost}});
  }
  return Outcome::value(c.endpoint, rows);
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
    if (const auto agent = store::registries::agent(*c.app.db, agent_id.get<std::uint32_t>()))
      rows.push_back({{"0", agent->id}, {"1", agent->ragione_sociale}});
  }
  return Outcome::value(c.endpoint, rows);
}

}  // namespace

void add_lookup_handlers(Handlers& handlers) {
  handlers.add("articoli_select::get_articoli_search", articles_search, kEveryUser);
  handlers.add("articoli_select::get_fornitori_articolo", article_suppliers, kEveryUser);
  handlers.add("fornitori_select::get_articoli_fornitore", supplier_articles, kEveryUser);
  handlers.add("clienti_select::get_clienti", customers_lookup, kEveryUser);
  handlers.add("clienti_select::get_sedi_cliente", customer_sites, kEveryUser);
  handlers.add("clienti_select::get_agenti_cliente", customer_agents, kEveryUser);
  add_registry_handlers(handlers);
  add_municipality_handlers(handlers);
  add_agent_handlers(handlers);
  add_payment_method_handlers(handlers);
}

}  // namespace peer::service
