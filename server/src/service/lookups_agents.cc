#include "service/lookups_agents.h"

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

constexpr const char* kAgentsPath = "general::get_agenti";
constexpr const char* kMunicipalitiesPath = "general::get_comuni";
constexpr const char* kPaymentMethodsPath = "general::get_metodi_di_pagamento";

// The texts of an agent's form, by the key they have in the row.
constexpr const char* kAgentTexts[] = {"partita_iva", "codice_fiscale", "codice_sdi", "indirizzo", "email",
                                       "pec",         "tel1",           "tel2"};

std::string text(const json& row, const char* key) { return row.value(key, std::string()); }

// An agent's seat is a municipality id, or null when it has none.
bool has_id(const json& id) { return id.is_number_integer() && id.get<std::int64_t>() > 0; }

json optional_id(const json& id) {
  if (!has_id(id)) return {{"variant", "None"}};
  return {{"variant", "Some"}, {"value", id}};
}

std::string municipality_name(CallContext& c, const json& id) {
  if (!has_id(id)) return "";
  const json* m = find(lookup_rows::lookup(c, kMunicipalitiesPath), id.get<std::uint32_t>());
  return m == nullptr ? "" : text(*m, "1");
}

Outcome agents_table(CallContext& c) {
  const std::string search = c.arguments.at(1).get<std::string>();
  json rows = json::array();
  for (const json& a : lookup_rows::lookup(c, kAgentsPath)) {
    if (!matches(text(a, "1"), search)) continue;
    rows.push_back({{"row_id", a.at("0")},
                    {"business_name", text(a, "1")},
                    {"vat_number", text(a, "partita_iva")},
                    {"municipality", municipality_name(c, a.value("sede", json()))},
                    {"telephone", text(a, "tel1")},
                    {"email", text(a, "email")}});
  }
  return Outcome::table(c.endpoint, rows, c.maximum_message_bytes);
}

Outcome agent_get(CallContext& c) {
  const std::uint32_t id = c.arguments.at(0).get<std::uint32_t>();
  const json* a = find(lookup_rows::lookup(c, kAgentsPath), id);
  if (a == nullptr) return not_found("Agente", id);
  const json sede = a->value("sede", json());
  json form = {{"id", optional_id(id)},
               {"sede", optional_id(sede)},
               {"codice", a->value("codice", 0)},
               {"reverse_charge", a->value("reverse_charge", false)},
               {"ragione_sociale", text(*a, "1")},
               {"sede_text", municipality_name(c, sede)}};
  for (const char* key : kAgentTexts) form[key] = text(*a, key);
  return Outcome::value(c.endpoint, form);
}

Outcome agent_save(CallContext& c) {
  const json& form = c.arguments.at(0);
  if (blank(form.at("ragione_sociale").get<std::string>()))
    return refused("La ragione sociale non può essere vuota");
  json sede;  // null: no seat
  if (const auto seat = lookup_rows::some_id(form.at("sede"))) {
    if (find(lookup_rows::lookup(c, kMunicipalitiesPath), *seat) == nullptr)
      return not_found("Comune", *seat);
    sede = *seat;
  }
  const auto id = lookup_rows::some_id(form.at("id"));
  json* row = lookup_rows::saved_row(lookup_rows::lookup(c, kAgentsPath), id);
  if (row == nullptr) return not_found("Agente", *id);
  (*row)["1"] = form.at("ragione_sociale");
  (*row)["sede"] = sede;
  (*row)["codice"] = form.at("codice");
  (*row)["reverse_charge"] = form.at("reverse_charge");
  for (const char* key : kAgentTexts) (*row)[key] = form.at(key);
  lookup_rows::publish_registry_change(c);
  return Outcome::value(c.endpoint, nullptr);
}

Outcome agent_delete(CallContext& c) {
  const std::uint32_t id = c.arguments.at(0).get<std::uint32_t>();
  json& rows = lookup_rows::lookup(c, kAgentsPath);
  if (find(rows, id) == nullptr) return not_found("Agente", id);
  // Customers keep their agents: an agent still assigned stays.
  const json& customers = lookup_rows::customers(*c.app.data);
  const auto assigned = std::count_if(customers.begin(), customers.end(), [id](const json& k) {
    const json agents = k.value("agent_ids", json::array());
    return std::find(agents.begin(), agents.end(), json(id)) != agents.end();
  });
  if (assigned > 0) return refused("L'agente è assegnato a " + std::to_string(assigned) + " clienti");
  lookup_rows::erase(rows, id);
  lookup_rows::publish_registry_change(c);
  return Outcome::value(c.endpoint, nullptr);
}

Outcome methods_table(CallContext& c) {
  json rows = json::array();
  for (const json& m : lookup_rows::lookup(c, kPaymentMethodsPath)) {
    rows.push_back({{"row_id", m.at("0")},
                    {"code", m.value("codice", 0)},
                    {"method", text(m, "1")},
                    {"abbreviation", text(m, "sigla")}});
  }
  return Outcome::table(c.endpoint, rows, c.maximum_message_bytes);
}

Outcome method_get(CallContext& c) {
  const std::uint32_t id = c.arguments.at(0).get<std::uint32_t>();
  const json* m = find(lookup_rows::lookup(c, kPaymentMethodsPath), id);
  if (m == nullptr) return not_found("Metodo di pagamento", id);
  return Outcome::value(c.endpoint, {{"id", optional_id(id)},
                                     {"codice", m->value("codice", 0)},
                                     {"metodo", text(*m, "1")},
                                     {"sigla", text(*m, "sigla")}});
}

Outcome method_save(CallContext& c) {
  const json& form = c.arguments.at(0);
  if (blank(form.at("metodo").get<std::string>())) return refused("Il metodo non può essere vuoto");
  const auto id = lookup_rows::some_id(form.at("id"));
  json* row = lookup_rows::saved_row(lookup_rows::lookup(c, kPaymentMethodsPath), id);
  if (row == nullptr) return not_found("Metodo di pagamento", *id);
  (*row)["1"] = form.at("metodo");
  (*row)["codice"] = form.at("codice");
  (*row)["sigla"] = form.at("sigla");
  lookup_rows::publish_registry_change(c);
  return Outcome::value(c.endpoint, nullptr);
}

Outcome method_delete(CallContext& c) {
  const std::uint32_t id = c.arguments.at(0).get<std::uint32_t>();
  if (!lookup_rows::erase(lookup_rows::lookup(c, kPaymentMethodsPath), id))
    return not_found("Metodo di pagamento", id);
  lookup_rows::publish_registry_change(c);
  return Outcome::value(c.endpoint, nullptr);
}

}  // namespace

void add_agent_handlers(Handlers& handlers) {
  handlers.add("settings_anagrafiche::get_agents_table", agents_table);
  handlers.add("settings_anagrafiche::get_agent", agent_get);
  handlers.add("settings_anagrafiche::save_agent", agent_save);
  handlers.add("settings_anagrafiche::delete_agent", agent_delete);
}

void add_payment_method_handlers(Handlers& handlers) {
  handlers.add("settings_anagrafiche::get_payment_methods_table", methods_table);
  handlers.add("settings_anagrafiche::get_payment_method", method_get);
  handlers.add("settings_anagrafiche::save_payment_method", method_save);
  handlers.add("settings_anagrafiche::delete_payment_method", method_delete);
}

}  // namespace peer::service
