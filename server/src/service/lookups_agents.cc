/*
 * Serves the sales agents and the payment methods: a short lookup for selects, table rows for the
 * settings screen, and reading, saving and deleting one entry. Reads go straight to the registry
 * store and are reshaped into JSON. Changes run as callbacks inside the shared lookup_rows change
 * helpers, which are also given the domains the change concerns. Deletion first counts the records
 * that still refer to the entry and throws a store::Refusal when there are some, so the delete
 * itself is not carried through.
 */
#include "service/lookups_agents.h"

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
using lookup_rows::optional_id;
namespace registries = store::registries;

// Resolves a seat id to the name shown on screen. Both a missing id and an id without a
// municipality give an empty string, so a row or form is still produced for such an agent.
std::string municipality_name(CallContext& c, std::optional<std::uint32_t> id) {
  if (!id) return "";
  const auto m = registries::municipality(*c.app.db, *id);
  return m ? m->comune : "";
}

Outcome agents_lookup(CallContext& c) {
  // Starts as an explicit array so that an empty registry answers [] and not null.
  json rows = json::array();
  for (const store::Agent& a : registries::agents(*c.app.db))
    rows.push_back({{"0", a.id}, {"1", a.ragione_sociale}});
  return Outcome::value(c.endpoint, rows);
}

json agents_rows(CallContext& c) {
  json rows = json::array();
  // Argument 0 holds the table's options and is not read here; argument 1 is the text handed to
  // the registry. The same function also feeds the export, so both endpoints need that text in the
  // same position.
  for (const store::Agent& a : registries::agents(*c.app.db, c.arguments.at(1).get<std::string>())) {
    rows.push_back({{"row_id", a.id},
                    {"business_name", a.ragione_sociale},
                    {"vat_number", a.partita_iva},
                    {"municipality", municipality_name(c, a.sede)},
                    {"telephone", a.tel1},
                    {"email", a.email}});
  }
  return rows;
}

// Builds the edit form. The id and the seat use the Some/None variant shape that agent_save reads
// back through some_id, so the two must stay in step; sede_text is only for display and is not
// read on save.
Outcome agent_get(CallContext& c) {
  const std::uint32_t id = c.arguments.at(0).get<std::uint32_t>();
  const auto a = registries::agent(*c.app.db, id);
  if (!a) return not_found("Agente", id);
  return Outcome::value(c.endpoint, {{"id", optional_id(id)},
                                     {"sede", optional_id(a->sede)},
                                     {"codice", a->codice},
                                     {"reverse_charge", a->reverse_charge},
                                     {"ragione_sociale", a->ragione_sociale},
                                     {"partita_iva", a->partita_iva},
                                     {"codice_fiscale", a->codice_fiscale},
                                     {"codice_sdi", a->codice_sdi},
                                     {"indirizzo", a->indirizzo},
                                     {"sede_text", municipality_name(c, a->sede)},
                                     {"email", a->email},
                                     {"pec", a->pec},
                                     {"tel1", a->tel1},
                                     {"tel2", a->tel2}});
}

// Copies the whole form into a fresh agent before anything is stored. Each field is fetched with
// at() and a typed get(), so a missing key or a wrong type throws before the save callback exists.
Outcome agent_save(CallContext& c) {
  const json& form = c.arguments.at(0);
  store::Agent a;
  a.ragione_sociale = form.at("ragione_sociale").get<std::string>();
  a.sede = lookup_rows::some_id(form.at("sede"));
  a.codice = form.at("codice").get<std::int64_t>();
  a.reverse_charge = form.at("reverse_charge").get<bool>();
  a.partita_iva = form.at("partita_iva").get<std::string>();
  a.codice_fiscale = form.at("codice_fiscale").get<std::string>();
  a.codice_sdi = form.at("codice_sdi").get<std::string>();
  a.indirizzo = form.at("indirizzo").get<std::string>();
  a.email = form.at("email").get<std::string>();
  a.pec = form.at("pec").get<std::string>();
  a.tel1 = form.at("tel1").get<std::string>();
  a.tel2 = form.at("tel2").get<std::string>();
  // Tells an edit from a new entry: {"variant": "Some", "value": 7} gives 7, while {"variant":
  // "None"} gives no id.
  const std::optional<std::uint32_t> id = lookup_rows::some_id(form.at("id"));
  // The customers' agents and the orders waiting for validation name the agent: a renamed one reaches them.
  static const auto renamed = lookup_rows::registry_change_domains_with({"clienti", "ordini-da-cliente"});
  // Any save with an id counts as a rename, even when the name is unchanged, because the old
  // values are not compared. A new agent is not yet named by other lists, so the basic domains are
  // enough. Both choices are static vectors, so the reference passed on stays valid.
  return lookup_rows::stored_change_on(c, id ? renamed : lookup_rows::registry_change_domains(),
                                       [&] { registries::save_agent(*c.app.db, id, a); });
}

Outcome agent_delete(CallContext& c) {
  // Customers keep their agents: an agent still assigned stays.
  const auto assigned = [&c](std::uint32_t id) {
    // The check lets the deletion go on by returning and stops it by throwing. With 3 customers
    // assigned the message ends in "3 clienti". It captures the call context by reference, so it
    // must not outlive this handler.
    const auto n = store::CustomerStore(*c.app.db).count_using(store::CustomerReference::agent, id);
    if (n > 0) throw store::Refusal{"L'agente è assegnato a " + std::to_string(n) + " clienti"};
  };
  return lookup_rows::stored_change(
      c, [&] { registries::delete_agent(*c.app.db, c.arguments.at(0).get<std::uint32_t>(), assigned); });
}

Outcome methods_lookup(CallContext& c) {
  json rows = json::array();
  for (const store::PaymentMethod& m : registries::payment_methods(*c.app.db))
    rows.push_back({{"0", m.id}, {"1", m.metodo}});
  return Outcome::value(c.endpoint, rows);
}

// Unlike agents_rows, this reads no search text from the arguments, so the table and its export
// list the full registry.
json methods_rows(CallContext& c) {
  json rows = json::array();
  for (const store::PaymentMethod& m : registries::payment_methods(*c.app.db))
    rows.push_back({{"row_id", m.id}, {"code", m.codice}, {"method", m.metodo}, {"abbreviation", m.sigla}});
  return rows;
}

Outcome method_get(CallContext& c) {
  const std::uint32_t id = c.arguments.at(0).get<std::uint32_t>();
  const auto m = registries::payment_method(*c.app.db, id);
  if (!m) return not_found("Metodo di pagamento", id);
  return Outcome::value(
      c.endpoint,
      {{"id", optional_id(id)}, {"codice", m->codice}, {"metodo", m->metodo}, {"sigla", m->sigla}});
}

// The customer form's methods are read under "clienti".
const std::vector<std::string>& method_domains() {
  // Built once on the first call and then shared; both the save and the delete handler take their
  // domains from it.
  static const auto domains = lookup_rows::registry_change_domains_with({"clienti"});
  return domains;
}

Outcome method_save(CallContext& c) {
  const json& form = c.arguments.at(0);
  // The leading 0 only fills the id field. The entry to change is named by the separate optional
  // id passed to save_payment_method.
  const store::PaymentMethod m{0, form.at("metodo").get<std::string>(), form.at("codice").get<std::int64_t>(),
                               form.at("sigla").get<std::string>()};
  // The callback returns the domains after the store call, so if saving throws no domains are
  // handed back. New and edited methods announce the same domains, since the customer form offers
  // either.
  return lookup_rows::announced_change(c, [&] {
    registries::save_payment_method(*c.app.db, lookup_rows::some_id(form.at("id")), m);
    return method_domains();
  });
}

// Customers and suppliers keep their payment methods: one in use stays.
Outcome method_delete(CallContext& c) {
  const auto id = c.arguments.at(0).get<std::uint32_t>();
  return lookup_rows::announced_change(c, [&] {
    // Both counts and the deletion share one write call, so the usage check and the removal belong
    // to the same unit of work. A Refusal thrown inside leaves the block before the delete is
    // reached.
    c.app.db->write([&] {
      const auto customers =
          store::CustomerStore(*c.app.db).count_using(store::CustomerReference::payment_method, id);
      if (customers > 0)
        throw store::Refusal{"Il metodo di pagamento è usato da " + std::to_string(customers) + " clienti"};
      // Reached only when no customer uses the method. One used by 2 customers and 5 suppliers is
      // therefore refused with the 2 customers alone.
      const auto suppliers =
          store::SupplierStore(*c.app.db).count_using(store::SupplierReference::payment_method, id);
      if (suppliers > 0)
        throw store::Refusal{"Il metodo di pagamento è usato da " + std::to_string(suppliers) + " fornitori"};
      registries::delete_payment_method(*c.app.db, id);
    });
    return method_domains();
  });
}

}  // namespace

void add_agent_handlers(Handlers& handlers) {
  handlers.add("general::get_agenti", agents_lookup, kEveryUser);
  // Registers the table and its "_export" companion from the same row function and under the same
  // permission.
  lookup_rows::add_rows_table(handlers, "settings_anagrafiche::get_agents_table", agents_rows, kRegistries);
  handlers.add("settings_anagrafiche::get_agent", agent_get, kRegistries);
  handlers.add("settings_anagrafiche::save_agent", agent_save, kRegistries);
  handlers.add("settings_anagrafiche::delete_agent", agent_delete, kRegistries);
}

void add_payment_method_handlers(Handlers& handlers) {
  handlers.add("general::get_metodi_di_pagamento", methods_lookup, kEveryUser);
  lookup_rows::add_rows_table(handlers, "settings_anagrafiche::get_payment_methods_table", methods_rows,
                              kRegistries);
  handlers.add("settings_anagrafiche::get_payment_method", method_get, kRegistries);
  handlers.add("settings_anagrafiche::save_payment_method", method_save, kRegistries);
  handlers.add("settings_anagrafiche::delete_payment_method", method_delete, kRegistries);
}

}  // namespace peer::service
