#include "service/lookups_municipalities.h"

#include <algorithm>
#include <string>

#include "service/lookups_rows.h"

namespace peer::service {

namespace {

using lookup_rows::blank;
using lookup_rows::find;
using lookup_rows::matches;
using lookup_rows::not_found;
using lookup_rows::refused;

constexpr const char* kLookupPath = "general::get_comuni";

json& municipalities(CallContext& c) { return lookup_rows::lookup(c, kLookupPath); }

std::string text(const json& row, const char* key) { return row.value(key, std::string()); }

bool editable(const json& row) { return row.value("editable", true); }

Outcome table(CallContext& c) {
  const std::string search = c.arguments.at(1).get<std::string>();
  json rows = json::array();
  for (const json& m : municipalities(c)) {
    const std::string name = text(m, "1");
    const std::string province = text(m, "2");
    const std::string region = text(m, "3");
    const std::string postal_code = text(m, "cap");
    if (!(matches(name, search) || matches(province, search) || matches(region, search) ||
          matches(postal_code, search)))
      continue;
    rows.push_back({{"row_id", m.at("0")},
                    {"row_editable", editable(m)},
                    {"name", name},
                    {"province", province},
                    {"region", region},
                    {"postal_code", postal_code}});
  }
  return Outcome::table(c.endpoint, rows, c.maximum_message_bytes);
}

Outcome get(CallContext& c) {
  const std::uint32_t id = c.arguments.at(0).get<std::uint32_t>();
  const json* m = find(municipalities(c), id);
  if (m == nullptr) return not_found("Comune", id);
  return Outcome::value(c.endpoint, {{"id", {{"variant", "Some"}, {"value", id}}},
                                     {"istat", m->value("istat", 0)},
                                     {"prefisso", m->value("prefisso", 0)},
                                     {"nazione", m->value("nazione", 0)},
                                     {"editable", editable(*m)},
                                     {"comune", text(*m, "1")},
                                     {"provincia", text(*m, "2")},
                                     {"regione", text(*m, "3")},
                                     {"cap", text(*m, "cap")},
                                     {"cod_fisco", text(*m, "cod_fisco")},
                                     {"provincia_e", text(*m, "provincia_e")}});
}

Outcome save(CallContext& c) {
  const json& form = c.arguments.at(0);
  if (blank(form.at("comune").get<std::string>())) return refused("Il nome del comune non può essere vuoto");
  const auto id = lookup_rows::some_id(form.at("id"));
  json* row = lookup_rows::saved_row(municipalities(c), id);
  if (row == nullptr) return not_found("Comune", *id);
  if (id && !editable(*row)) return refused("Il comune " + text(*row, "1") + " non è modificabile");
  // New municipalities are the users' own, so they stay editable.
  if (!id) (*row)["editable"] = true;
  (*row)["1"] = form.at("comune");
  (*row)["2"] = form.at("provincia");
  (*row)["3"] = form.at("regione");
  for (const char* key : {"cap", "istat", "prefisso", "nazione", "cod_fisco", "provincia_e"})
    (*row)[key] = form.at(key);
  lookup_rows::publish_registry_change(c);
  return Outcome::value(c.endpoint, nullptr);
}

Outcome remove(CallContext& c) {
  const std::uint32_t id = c.arguments.at(0).get<std::uint32_t>();
  json& rows = municipalities(c);
  const json* row = find(rows, id);
  if (row == nullptr) return not_found("Comune", id);
  if (!editable(*row)) return refused("Il comune " + text(*row, "1") + " non è modificabile");
  // Customers keep their seat: a municipality in use stays.
  const json& customers = lookup_rows::customers(*c.app.data);
  const auto seats = std::count_if(customers.begin(), customers.end(),
                                   [id](const json& k) { return k.value("municipality_id", 0u) == id; });
  if (seats > 0) return refused("Il comune è la sede di " + std::to_string(seats) + " clienti");
  lookup_rows::erase(rows, id);
  lookup_rows::publish_registry_change(c);
  return Outcome::value(c.endpoint, nullptr);
}

}  // namespace

void add_municipality_handlers(Handlers& handlers) {
  handlers.add("settings_anagrafiche::get_municipalities_table", table);
  handlers.add("settings_anagrafiche::get_municipality", get);
  handlers.add("settings_anagrafiche::save_municipality", save);
  handlers.add("settings_anagrafiche::delete_municipality", remove);
}

}  // namespace peer::service
