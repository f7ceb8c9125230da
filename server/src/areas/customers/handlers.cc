/*
 * Answers the calls about customers: the paged list, the form's record with its lookups, and the
 * selects for customers, sites and agents. Registration binds each endpoint name to a function and
 * a permission, and the function then works from the call's arguments and the database in its
 * context. Changes run inside announced_change, whose callback does the store work and returns the
 * domains to announce. Most reads build JSON, but the full customer lookup writes its rows
 * straight into the message and remembers their size for the next call.
 */
#include "areas/customers/handlers.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/log.h"
#include "areas/customers/customer_record.h"
#include "service/lookups_rows.h"
#include "service/row_batch_writer.h"
#include "service/sql_table.h"
#include "store/customers.h"
#include "store/registries.h"

namespace peer::areas {

namespace {

using service::CallContext;
using service::flag;
using service::json;
using service::Outcome;
using service::SqlFilter;
using service::SqlTable;
using service::lookup_rows::announced_change;
using service::lookup_rows::not_found;
using service::lookup_rows::refused;

// Order options follow a customer's discounts and terms.
const std::vector<std::string>& kDomains() {
  static const std::vector<std::string> domains = {"clienti", "ordini-da-cliente"};
  return domains;
}

// Describes the list to the generic table code. The "telephone" column shows telephone_1 alone,
// and the filters cover just the business name and the code.
SqlTable customers_table() {
  SqlTable t;
  t.from = "FROM customers c";
  t.columns = {{"id", "c.id"},
               {"code", "c.code"},
               {"business_name", "c.business_name"},
               {"vat_number", "c.vat_number"},
               {"telephone", "c.telephone_1"},
               {"email", "c.email"}};
  t.sorts = {
      {4, "c.code"}, {6, "c.business_name"}, {8, "c.vat_number"}, {10, "c.telephone_1"}, {12, "c.email"}};
  t.filters = {{"business_name", SqlFilter::Kind::contains, {"c.business_name"}},
               {"code", SqlFilter::Kind::equals, {"c.code"}}};
  t.order = "c.id";
  return t;
}

// Throws when the first argument is missing or holds text or null, so callers read it before they
// touch the store.
std::uint32_t id_argument(const CallContext& c) { return c.arguments.at(0).get<std::uint32_t>(); }

Outcome get_customer(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const auto customer = store::CustomerStore(*c.app.db).customer(id);
  if (!customer) return not_found("Cliente", id);
  return Outcome::value(c.endpoint, customers::record_of(*customer));
}

// Shared by insert and update. The record is parsed before announced_change starts, so a malformed
// one is refused without reaching the store.
Outcome save_customer(CallContext& c, bool insert) {
  store::Customer customer;
  try {
    customer = customers::customer_of(c.arguments.at(0), c.arguments.at(1));
  } catch (const json::exception& e) {
    return refused(std::string("the customer record is malformed: ") + e.what());
  }
  // The store hands out the id on insert, so a new record that already carries one is refused.
  if (insert && customer.id) return refused("Un nuovo cliente non ha ancora un id");
  return announced_change(c, [&] {
    store::CustomerStore store(*c.app.db);
    if (insert) {
      const std::uint32_t id = store.insert(customer);
      app::log_line("customer " + std::to_string(id) + " inserted by user=" + c.user.username);
      return kDomains();
    }
    // The old record must be read before the update; afterwards both names would be equal and a
    // rename would go unnoticed.
    const auto before = customer.id ? store.find(*customer.id) : std::nullopt;
    store.update(customer);
    // The shipment lists name the customer too.
    std::vector<std::string> domains = kDomains();
    // Renaming "Alfa" to "Alfa Srl" announces three domains, while changing just the email
    // announces two. When no earlier record is found, the third is added as well.
    if (!before || before->business_name != customer.business_name) domains.emplace_back("scarichi");
    return domains;
  });
}

Outcome insert_customer(CallContext& c) { return save_customer(c, true); }
Outcome update_customer(CallContext& c) { return save_customer(c, false); }

Outcome delete_customer(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  return announced_change(c, [&] {
    store::CustomerStore(*c.app.db).remove(id);
    return kDomains();
  });
}

// The keys are tuple positions: the pair 7 and "Bonifico" becomes an object with "0" holding 7 and
// "1" holding "Bonifico".
json pairs(const std::vector<std::pair<std::uint32_t, std::string>>& rows) {
  json out = json::array();
  for (const auto& [id, label] : rows) out.push_back({{"0", id}, {"1", label}});
  return out;
}

Outcome payment_methods(CallContext& c) {
  std::vector<std::pair<std::uint32_t, std::string>> rows;
  for (const store::PaymentMethod& m : store::registries::payment_methods(*c.app.db))
    rows.emplace_back(m.id, m.metodo);
  return Outcome::value(c.endpoint, pairs(rows));
}

Outcome transport_types(CallContext& c) {
  return Outcome::value(c.endpoint, pairs(store::CustomerStore(*c.app.db).transport_types()));
}

// The default discounts, nested in the store's subcategory, are laid flat here. Each subcategory
// names its category through category_id.
Outcome article_categories(CallContext& c) {
  const store::CustomerStore store(*c.app.db);
  json subcategories = json::array();
  for (const store::CommercialSubcategory& s : store.commercial_subcategories()) {
    subcategories.push_back({{"id", service::lookup_rows::optional_id(s.id)},
                             {"category_id", s.category_id},
                             {"discount_1", s.defaults.discount_1},
                             {"discount_2", s.defaults.discount_2},
                             {"discount_3", s.defaults.discount_3},
                             {"agent_commission", s.defaults.agent_commission},
                             {"name", s.name}});
  }
  return Outcome::value(c.endpoint, json{{"categories", pairs(store.commercial_categories())},
                                         {"subcategories", subcategories}});
}

// The room the last customer list took. Customers change seldom between two lists, so that room
// fits the next list nearly always, and counting the rows and their texts beforehand would read
// the whole table twice on every call; a list of another size only costs the writer a move.
struct LookupRoom {
  // The two counters are stored separately, so a concurrent call may pair the rows of one list
  // with the bytes of another. They serve as a size hint alone, which is also why relaxed ordering
  // is enough.
  std::atomic<std::size_t> rows{0}, text_bytes{0};
};
LookupRoom& last_lookup_room() {
  static LookupRoom room;
  return room;
}

// Every customer: written straight from the statement to the message, since the list is long.
Outcome customers_lookup(CallContext& c) {
  const store::CustomerStore store(*c.app.db);
  return Outcome::written(c.endpoint, [&] {
    service::RowSliceWriter w(c.endpoint.result);
    LookupRoom& room = last_lookup_room();
    std::size_t rows = room.rows.load(std::memory_order_relaxed);
    std::size_t text_bytes = room.text_bytes.load(std::memory_order_relaxed);
    // Zero means that no list has been measured yet or that the last one was empty; the store then
    // counts once.
    if (rows == 0) {
      const store::CustomerStore::LookupSize size = store.lookup_size();
      rows = size.rows;
      text_bytes = size.text_bytes;
    }
    w.reserve(rows, text_bytes);
    std::size_t written_rows = 0, written_bytes = 0;
    store.each_lookup_row([&](std::uint32_t id, std::string_view business_name, std::string_view vat_number) {
      w.begin_row();
      w.bits(0, id);
      w.text(1, business_name);
      w.text(2, vat_number);
      ++written_rows;
      written_bytes += business_name.size() + vat_number.size();
    });
    // Saved after the last row, so an exception on the way keeps the earlier hint. A list of 1200
    // rows and 48000 text bytes makes the next call reserve exactly that.
    room.rows.store(written_rows, std::memory_order_relaxed);
    room.text_bytes.store(written_bytes, std::memory_order_relaxed);
    return std::move(w).finish();
  });
}

Outcome customer_sites(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const store::CustomerStore store(*c.app.db);
  // Tells an unknown customer, which is an error, from a known one without sites, which gets an
  // empty array.
  if (!store.find(id)) return not_found("Cliente", id);
  json rows = json::array();
  for (const store::CustomerSite& s : store.sites_of(id)) {
    std::string address = s.address;
    // "Via Roma 1" with postal code 20100 in Milano becomes "Via Roma 1, 20100 Milano (MI)". If
    // the municipality is not found, the address stands alone, without the postal code.
    if (const auto m = store::registries::municipality(*c.app.db, s.municipality_id))
      address += ", " + s.postal_code + " " + m->comune + " (" + m->provincia + ")";
    rows.push_back({{"0", *s.id}, {"1", s.description}, {"2", address}});
  }
  return Outcome::value(c.endpoint, rows);
}

Outcome customer_agents(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const store::CustomerStore store(*c.app.db);
  if (!store.find(id)) return not_found("Cliente", id);
  json rows = json::array();
  // An agent no longer in the registry is left out of the list. Key "0" carries the agent's own
  // id, not the id of the row that links it to the customer.
  for (const store::CustomerAgent& a : store.agents_of(id)) {
    if (const auto agent = store::registries::agent(*c.app.db, a.agent_id))
      rows.push_back({{"0", agent->id}, {"1", agent->ragione_sociale}});
  }
  return Outcome::value(c.endpoint, rows);
}

}  // namespace

// The list, the record and its changes each ask for a flag of their own; the form's lookups and
// the selects are open to every user.
void add_customers_handlers(service::Handlers& handlers, app::Context& app) {
  service::add_sql_table(handlers, app, app.db->sql(), "clienti_main_page::get_clienti", customers_table(),
                         flag("clienti.LIST"));
  handlers.add("clienti_main_page::elimina", delete_customer, flag("clienti.DELETE"));
  handlers.add("clienti_form::get_data", get_customer, flag("clienti.FORM_GET_DATA"));
  handlers.add("clienti_form::save_insert", insert_customer, flag("clienti.FORM_INSERT"));
  handlers.add("clienti_form::save_update", update_customer, flag("clienti.FORM_UPDATE"));
  handlers.add("clienti_form::get_metodi_di_pagamento", payment_methods, service::kEveryUser);
  handlers.add("clienti_form::get_tipi_trasporto", transport_types, service::kEveryUser);
  handlers.add("clienti_form::get_categorie_articoli", article_categories, service::kEveryUser);
  handlers.add("clienti_select::get_clienti", customers_lookup, service::kEveryUser);
  handlers.add("clienti_select::get_sedi_cliente", customer_sites, service::kEveryUser);
  handlers.add("clienti_select::get_agenti_cliente", customer_agents, service::kEveryUser);
}

}  // namespace peer::areas
