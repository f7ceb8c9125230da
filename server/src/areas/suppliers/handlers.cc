/*
 * Serves the supplier list, the single record, its insert, update and delete, and the short rows
 * of the supplier select. Reads go straight to SupplierStore or to the SQL table description.
 * Writes run as a callback of announced_change, which does the store work and returns the names of
 * the domains whose data changed. Insert and update share save_supplier, which compares the stored
 * state before and after an update to decide which domains to name.
 */
#include "areas/suppliers/handlers.h"

#include <set>
#include <string>
#include <vector>

#include "app/log.h"
#include "areas/suppliers/supplier_record.h"
#include "service/lookups_rows.h"
#include "service/sql_table.h"
#include "store/articles.h"
#include "store/suppliers.h"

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

// The join is an inner one: a supplier whose municipality_id matches no row of municipalities does
// not appear in the list.
SqlTable suppliers_table() {
  SqlTable t;
  t.from = "FROM suppliers s JOIN municipalities m ON m.id = s.municipality_id";
  t.columns = {{"id", "s.id"},
               {"business_name", "s.business_name"},
               {"vat_number", "s.vat_number"},
               {"municipality", "m.comune"},
               {"telephone", "s.telephone_1"}};
  t.sorts = {{4, "s.business_name"}, {6, "s.vat_number"}, {8, "m.comune"}, {10, "s.telephone_1"}};
  t.filters = {{"business_name", SqlFilter::Kind::contains, {"s.business_name"}}};
  t.order = "s.id";
  return t;
}

// Its callers run it before they touch the store, so an argument that cannot be read throws before
// anything is looked up or deleted.
std::uint32_t id_argument(const CallContext& c) { return c.arguments.at(0).get<std::uint32_t>(); }

Outcome get_supplier(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const auto supplier = store::SupplierStore(*c.app.db).supplier(id);
  if (!supplier) return not_found("Fornitore", id);
  return Outcome::value(c.endpoint, suppliers::record_of(*supplier));
}

// A set of pairs makes the comparison in save_supplier blind to order. The code is part of the
// pair, so article 7 going from code "A1" to "B2" counts as a change although the article is still
// linked.
std::set<std::pair<std::uint32_t, std::string>> links_of(store::Database& db, std::uint32_t id) {
  std::set<std::pair<std::uint32_t, std::string>> out;
  for (const store::SuppliedArticle& a : store::ArticleStore(db).supplied_by(id))
    out.emplace(a.article_id, a.supplier_code);
  return out;
}

// "fornitori" always; "select-data" too when the selects that name the supplier with its articles
// change (the article's suppliers); the order and receipt lists too when the supplier's name changes.
Outcome save_supplier(CallContext& c, bool insert) {
  store::Supplier supplier;
  try {
    supplier = suppliers::supplier_of(c.arguments.at(0));
  } catch (const json::exception& e) {
    return refused(std::string("the supplier record is malformed: ") + e.what());
  }
  // The id is given by the store on insert, so a record that already names one is turned away
  // before any write.
  if (insert && supplier.id) return refused("Un nuovo fornitore non ha ancora un id");
  return announced_change(c, [&] {
    store::Database& db = *c.app.db;
    store::SupplierStore store(db);
    std::vector<std::string> domains = {"fornitori"};
    if (insert) {
      const std::uint32_t id = store.insert(supplier);
      app::log_line("supplier " + std::to_string(id) + " inserted by user=" + c.user.username);
      if (!supplier.articles.empty()) domains.emplace_back("select-data");
      return domains;
    }
    // Name and links must be read before store.update, since afterwards the store holds the new
    // values and no difference would show.
    const auto before = supplier.id ? store.find(*supplier.id) : std::nullopt;
    const auto links = supplier.id ? links_of(db, *supplier.id) : decltype(links_of(db, 0)){};
    store.update(supplier);
    const bool renamed = !before || before->business_name != supplier.business_name;
    // Without an id or a stored row, before is empty and renamed is true, so the || stops before
    // *supplier.id is read. A new VAT number alone yields only "fornitori", a new supplier code
    // adds "select-data", and a new name yields all four domains.
    if (renamed || links_of(db, *supplier.id) != links) domains.emplace_back("select-data");
    if (renamed) domains.insert(domains.end(), {"ordini-a-fornitore", "carichi"});
    return domains;
  });
}

Outcome insert_supplier(CallContext& c) { return save_supplier(c, true); }
Outcome update_supplier(CallContext& c) { return save_supplier(c, false); }

Outcome delete_supplier(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  return announced_change(c, [&] {
    store::SupplierStore(*c.app.db).remove(id);
    return std::vector<std::string>{"fornitori"};
  });
}

// Rows are keyed by position ("0" id, "1" name, "2" VAT number), so a reordering here changes what
// the reader of the select gets.
Outcome suppliers_lookup(CallContext& c) {
  json rows = json::array();
  for (const store::SupplierSummary& s : store::SupplierStore(*c.app.db).all())
    rows.push_back({{"0", s.id}, {"1", s.business_name}, {"2", s.vat_number}});
  return Outcome::value(c.endpoint, rows);
}

}  // namespace

void add_suppliers_handlers(service::Handlers& handlers, app::Context& app) {
  service::add_sql_table(handlers, app, app.db->sql(), "fornitori_main_page::get_fornitori",
                         suppliers_table(), flag("fornitori.LIST"));
  handlers.add("fornitori_main_page::delete_fornitore", delete_supplier, flag("fornitori.DELETE"));
  handlers.add("fornitori_form::get_fornitore", get_supplier, flag("fornitori.FORM_GET_DATA"));
  handlers.add("fornitori_form::insert_fornitore", insert_supplier, flag("fornitori.FORM_INSERT"));
  handlers.add("fornitori_form::update_fornitore", update_supplier, flag("fornitori.FORM_UPDATE"));
  // Open to every user, while the list of the same function name under fornitori_main_page needs
  // fornitori.LIST.
  handlers.add("fornitori_select::get_fornitori", suppliers_lookup, service::kEveryUser);
}

}  // namespace peer::areas
