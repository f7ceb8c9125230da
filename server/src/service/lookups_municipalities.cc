/*
 * Serves the municipality registry: the select, the settings table with its export, and the form
 * that reads, saves or deletes one entry. Rows are read from the registry store and reshaped for
 * each screen. Saving and deleting run as callbacks inside the shared change helpers of
 * lookup_rows. Before a deletion, customers and suppliers are counted, and a remaining reference
 * ends it with a store::Refusal.
 */
#include "service/lookups_municipalities.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "service/lookups_registry.h"
#include "service/lookups_rows.h"
#include "store/customers.h"
#include "store/registries.h"
#include "store/suppliers.h"

namespace peer::service {

namespace {

using lookup_rows::not_found;
namespace registries = store::registries;

Outcome lookup(CallContext& c) {
  json rows = json::array();
  for (const store::Municipality& m : registries::municipalities(*c.app.db))
    rows.push_back({{"0", m.id}, {"1", m.comune}, {"2", m.provincia}, {"3", m.regione}});
  return Outcome::value(c.endpoint, rows);
}

// Passes the text in argument 1 to the registry. row_editable travels with each row, so the screen
// can tell which entries may be changed.
json table_rows(CallContext& c) {
  json rows = json::array();
  for (const store::Municipality& m :
       registries::municipalities(*c.app.db, c.arguments.at(1).get<std::string>())) {
    rows.push_back({{"row_id", m.id},
                    {"row_editable", m.editable},
                    {"name", m.comune},
                    {"province", m.provincia},
                    {"region", m.regione},
                    {"postal_code", m.cap}});
  }
  return rows;
}

Outcome get(CallContext& c) {
  const std::uint32_t id = c.arguments.at(0).get<std::uint32_t>();
  const auto m = registries::municipality(*c.app.db, id);
  if (!m) return not_found("Comune", id);
  // The id goes out in the Some/None shape that save expects back, so a form can be returned with
  // its id untouched.
  return Outcome::value(c.endpoint, {{"id", lookup_rows::optional_id(id)},
                                     {"istat", m->istat},
                                     {"prefisso", m->prefisso},
                                     {"nazione", m->nazione},
                                     {"editable", m->editable},
                                     {"comune", m->comune},
                                     {"provincia", m->provincia},
                                     {"regione", m->regione},
                                     {"cap", m->cap},
                                     {"cod_fisco", m->cod_fisco},
                                     {"provincia_e", m->provincia_e}});
}

Outcome save(CallContext& c) {
  const json& form = c.arguments.at(0);
  // The editable flag is not taken from the form, so a client cannot set it by sending one. The
  // other fields are required: a missing key throws before anything is stored.
  store::Municipality m;
  m.comune = form.at("comune").get<std::string>();
  m.provincia = form.at("provincia").get<std::string>();
  m.regione = form.at("regione").get<std::string>();
  m.cap = form.at("cap").get<std::string>();
  m.istat = form.at("istat").get<std::int64_t>();
  m.prefisso = form.at("prefisso").get<std::int64_t>();
  m.nazione = form.at("nazione").get<std::int64_t>();
  m.cod_fisco = form.at("cod_fisco").get<std::string>();
  m.provincia_e = form.at("provincia_e").get<std::string>();
  const std::optional<std::uint32_t> id = lookup_rows::some_id(form.at("id"));
  // The suppliers list and the customers' sites name the municipality: a renamed one reaches them.
  static const auto renamed = lookup_rows::registry_change_domains_with({"fornitori", "clienti"});
  // An id means an existing entry, whose name may already appear in other lists, so the wider
  // domains apply. A new municipality needs only the basic ones.
  return lookup_rows::stored_change_on(c, id ? renamed : lookup_rows::registry_change_domains(),
                                       [&] { registries::save_municipality(*c.app.db, id, m); });
}

Outcome remove(CallContext& c) {
  // Customers and suppliers keep their seats and sites: a municipality in use stays.
  const auto seats = [&c](std::uint32_t id) {
    // Customers are checked first, so a municipality used by 4 customers and 1 supplier is refused
    // with the message about the 4 customers.
    const auto customers =
        store::CustomerStore(*c.app.db).count_using(store::CustomerReference::municipality, id);
    if (customers > 0)
      throw store::Refusal{"Il comune è la sede di " + std::to_string(customers) + " clienti"};
    const auto suppliers =
        store::SupplierStore(*c.app.db).count_using(store::SupplierReference::municipality, id);
    if (suppliers > 0)
      throw store::Refusal{"Il comune è la sede di " + std::to_string(suppliers) + " fornitori"};
  };
  // The check is handed to the store together with the id and not run beforehand here. It refers
  // to the call context, so it is valid only while this handler runs.
  return lookup_rows::stored_change(
      c, [&] { registries::delete_municipality(*c.app.db, c.arguments.at(0).get<std::uint32_t>(), seats); });
}

}  // namespace

void add_municipality_handlers(Handlers& handlers) {
  handlers.add("general::get_comuni", lookup, kEveryUser);
  // One row function backs both the table and its export, so a column added there reaches the two
  // endpoints.
  lookup_rows::add_rows_table(handlers, "settings_anagrafiche::get_municipalities_table", table_rows,
                              kRegistries);
  handlers.add("settings_anagrafiche::get_municipality", get, kRegistries);
  handlers.add("settings_anagrafiche::save_municipality", save, kRegistries);
  handlers.add("settings_anagrafiche::delete_municipality", remove, kRegistries);
}

}  // namespace peer::service
