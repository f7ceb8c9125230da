/*
 * Serves the registry screens for commercial categories, subcategories, named lists and canvases,
 * and the two category selects of the article form. Reads turn store records into JSON rows or a
 * single form. Saves build a record from the form and, like deletions, run inside stored_change_on
 * with the domains whose screens must refresh. Checks that need articles or customers are handed
 * to the registry store as functions. The table of list members differs: it is described as SQL
 * and streamed from the database. No state is kept here between calls.
 */
#include "areas/settings/handlers.h"

#include <optional>
#include <string>
#include <vector>

#include "service/lookups_registry.h"
#include "service/lookups_rows.h"
#include "service/sql_table.h"
#include "store/articles.h"
#include "store/customers.h"
#include "store/registries.h"
#include "store/stock_ledger.h"

namespace peer::areas {

namespace {

using service::CallContext;
using service::json;
using service::Outcome;
using service::lookup_rows::add_rows_table;
using service::lookup_rows::not_found;
using service::lookup_rows::optional_id;
using service::lookup_rows::refused;
using service::lookup_rows::some_id;
using service::lookup_rows::stored_change_on;
using store::NamedListKind;
namespace registries = store::registries;

const service::Permission& kRegistries = service::kRegistries;

// Registry changes refresh the registry screens and the selects; categories also the customers' terms.
const std::vector<std::string> kRegistryDomains = {"anagrafiche", "select-data"};
const std::vector<std::string> kCategoryDomains = {"anagrafiche", "select-data", "clienti"};

// Both steps throw, on a missing argument and on one that is not a number, so no default id is
// ever made up.
std::uint32_t u32_at(const CallContext& c, std::size_t index) {
  return c.arguments.at(index).get<std::uint32_t>();
}

// The list kind: calls take it first, table streams and exports after their options.
NamedListKind list_kind(const CallContext& c, std::size_t index) {
  // A missing variant reads as the empty string and ends in the refusal below. That refusal is
  // thrown, so the callers that return an Outcome call this inside guarded.
  const std::string variant = c.arguments.at(index).value("variant", std::string());
  if (variant == "Customers") return NamedListKind::customers;
  if (variant == "Articles") return NamedListKind::articles;
  throw store::Refusal{"Tipo di lista sconosciuto: " + variant};
}

// Order and duplicates are kept as sent, and an empty list gives an empty vector.
std::vector<std::uint32_t> ids_of(const json& list) {
  std::vector<std::uint32_t> out;
  for (const json& id : list) out.push_back(id.get<std::uint32_t>());
  return out;
}

// Turns a thrown store refusal into an ordinary refused answer; other exceptions, such as a JSON
// type error, pass through. A lambda with several returns must give an Outcome from each.
template <typename F>
Outcome guarded(F&& read) {
  try {
    return read();
  } catch (const store::Refusal& r) {
    return refused(r.message);
  }
}

// --- commercial categories ---

// The article form's selects read the categories the registry keeps, so that one added there can be
// chosen at once.
Outcome category_select(CallContext& c) {
  // The keys "0" and "1" are column positions written as text: the id, then the name.
  json rows = json::array();
  for (const store::CommercialCategory& k : registries::commercial_categories(*c.app.db))
    rows.push_back({{"0", k.id}, {"1", k.name}});
  return Outcome::value(c.endpoint, rows);
}

// Reads the categories, then the subcategories of each, so the rows come grouped by category.
// Column "1" carries the category id, by which a row can be matched to its category.
Outcome subcategory_select(CallContext& c) {
  json rows = json::array();
  for (const store::CommercialCategory& k : registries::commercial_categories(*c.app.db))
    for (const store::CommercialSubcategoryRecord& s : registries::commercial_subcategories(*c.app.db, k.id))
      rows.push_back({{"0", s.id}, {"1", s.category_id}, {"2", s.name}});
  return Outcome::value(c.endpoint, rows);
}

// Table rows name their id row_id, while the form from category_get calls it id.
json categories_rows(CallContext& c) {
  json rows = json::array();
  for (const store::CommercialCategory& k : registries::commercial_categories(*c.app.db))
    rows.push_back({{"row_id", k.id}, {"name", k.name}, {"image", k.image}});
  return rows;
}

Outcome category_get(CallContext& c) {
  const std::uint32_t id = u32_at(c, 0);
  const auto k = registries::commercial_category(*c.app.db, id);
  if (!k) return refused("Categoria " + std::to_string(id) + " non trovata");
  // The form's id is optional because a new category has none; category_save reads it back through
  // some_id.
  return Outcome::value(c.endpoint, {{"id", optional_id(k->id)}, {"name", k->name}, {"image", k->image}});
}

Outcome category_save(CallContext& c) {
  const json& form = c.arguments.at(0);
  store::CommercialCategory k;
  // The fields are read before the change begins, so a form that lacks one throws with nothing
  // stored.
  k.name = form.at("name").get<std::string>();
  k.image = form.at("image").get<std::string>();
  return stored_change_on(c, kCategoryDomains, [&] {
    // The id travels beside the record, not in it: an empty one stands for a new category, a
    // present one for the category to overwrite.
    registries::save_commercial_category(*c.app.db, some_id(form.at("id")), k);
  });
}

// Articles and customers keep their categories and subcategories: one in use stays.
void subcategory_unused(CallContext& c, std::uint32_t id) {
  // Articles are counted first, so a subcategory used by both is refused with the number of
  // articles only. Returning without a throw means that it may go.
  if (const auto articles = store::ArticleStore(*c.app.db).count_by_commercial_subcategory(id); articles > 0)
    throw store::Refusal{"La sottocategoria è usata da " + std::to_string(articles) + " articoli"};
  if (const auto customers =
          store::CustomerStore(*c.app.db).count_using(store::CustomerReference::subcategory, id);
      customers > 0)
    throw store::Refusal{"La sottocategoria è usata da " + std::to_string(customers) + " clienti"};
}

Outcome category_delete(CallContext& c) {
  return stored_change_on(c, kCategoryDomains, [&] {
    // The store receives two checks, one for the category and one for its subcategories, so it can
    // ask about uses without knowing articles or customers itself.
    registries::delete_commercial_category(
        *c.app.db, u32_at(c, 0),
        [&c](std::uint32_t id) {
          if (const auto used = store::ArticleStore(*c.app.db).count_by_commercial_category(id); used > 0)
            throw store::Refusal{"La categoria è usata da " + std::to_string(used) + " articoli"};
        },
        [&c](std::uint32_t id) { subcategory_unused(c, id); });
  });
}

// Carries the category id, which the table rows leave out because that table already shows a
// single category.
json subcategory_json(const store::CommercialSubcategoryRecord& s) {
  return {{"id", optional_id(s.id)},
          {"category_id", s.category_id},
          {"discount_1", s.discount_1},
          {"discount_2", s.discount_2},
          {"discount_3", s.discount_3},
          {"agent_commission", s.agent_commission},
          {"name", s.name}};
}

json subcategories_rows(CallContext& c) {
  json rows = json::array();
  // The category is argument 1, since a table call has its options at 0.
  for (const auto& s : registries::commercial_subcategories(*c.app.db, u32_at(c, 1))) {
    rows.push_back({{"row_id", s.id},
                    {"discount_1", s.discount_1},
                    {"discount_2", s.discount_2},
                    {"discount_3", s.discount_3},
                    {"agent_commission", s.agent_commission},
                    {"name", s.name}});
  }
  return rows;
}

Outcome subcategory_get(CallContext& c) {
  const std::uint32_t id = u32_at(c, 0);
  const auto s = registries::commercial_subcategory(*c.app.db, id);
  if (!s) return refused("Sottocategoria " + std::to_string(id) + " non trovata");
  return Outcome::value(c.endpoint, subcategory_json(*s));
}

Outcome subcategory_save(CallContext& c) {
  const json& form = c.arguments.at(0);
  store::CommercialSubcategoryRecord s;
  // The category comes from the form as a plain number, so unlike the id it cannot be absent.
  s.category_id = form.at("category_id").get<std::uint32_t>();
  s.name = form.at("name").get<std::string>();
  // Whole numbers are accepted too: JSON 10 is read as 10.0.
  s.discount_1 = form.at("discount_1").get<double>();
  s.discount_2 = form.at("discount_2").get<double>();
  s.discount_3 = form.at("discount_3").get<double>();
  s.agent_commission = form.at("agent_commission").get<double>();
  return stored_change_on(c, kCategoryDomains, [&] {
    registries::save_commercial_subcategory(*c.app.db, some_id(form.at("id")), s);
  });
}

Outcome subcategory_delete(CallContext& c) {
  return stored_change_on(c, kCategoryDomains, [&] {
    // Uses the same check as the deletion of a whole category, so one rule holds for a subcategory
    // either way.
    registries::delete_commercial_subcategory(*c.app.db, u32_at(c, 0),
                                              [&c](std::uint32_t id) { subcategory_unused(c, id); });
  });
}

// --- named lists ---

json lists_rows(CallContext& c) {
  json rows = json::array();
  // The kind is at 1 here, after the table's options, whereas list_get and the other calls have it
  // at 0.
  for (const store::LabelRow& l : registries::named_lists(*c.app.db, list_kind(c, 1)))
    rows.push_back({{"row_id", l.id}, {"value", l.value}});
  return rows;
}

Outcome list_get(CallContext& c) {
  return guarded([&] {
    const std::uint32_t id = u32_at(c, 1);
    // The search is within one kind, so the id of an article list is not found when customers are
    // asked for.
    const auto list = registries::named_list(*c.app.db, list_kind(c, 0), id);
    if (!list) return refused("Lista " + std::to_string(id) + " non trovata");
    return Outcome::value(c.endpoint, {{"id", list->id}, {"name", list->name}});
  });
}

// Every customer (label the business name, detail its seat's municipality) or article (label the
// description, detail the code) in id order, marked when the stored list whose id the "?" takes holds
// it: stepped from the database as the client reads, like the other large lists.
service::SqlTable members_table(NamedListKind kind) {
  const bool customers = kind == NamedListKind::customers;
  // Both tables take the alias c, so the join, the id column and the order below serve either
  // kind. Only fixed text is put together here; the list's id comes in through the parameter.
  const std::string candidates =
      customers ? "FROM customers c LEFT JOIN municipalities mu ON mu.id = c.municipality_id"
                : "FROM articles c";
  // The list id belongs in the join condition: placed in a WHERE it would remove every row that is
  // not a member, while here such rows stay with a null member_id and read as not selected. A list
  // and member pair stored twice would show its row twice.
  return {.from = candidates + " LEFT JOIN named_list_members m ON m.list_id = ? AND m.member_id = c.id",
          .where = "",
          .columns = {{"row_id", "c.id"},
                      {"selected", "m.member_id IS NOT NULL"},
                      {"label", customers ? "c.business_name" : "c.description"},
                      {"detail", customers ? "mu.comune" : "c.code"}},
          .sorts = {},
          .filters = {{"list_id", service::SqlFilter::Kind::parameter, {"the stored list"}}},
          .order = "c.id"};
}

// The members stream, or its export: a new list (None) marks nothing, an unknown one is refused.
Outcome members_rows(CallContext& c, bool as_export) {
  // Argument 1 is the kind and argument 2 the list's id, which may be empty.
  return guarded([&] {
    const NamedListKind kind = list_kind(c, 1);
    const auto id = some_id(c.arguments.at(2));
    // Without this check an unknown id would match no member and look like an empty list.
    if (id && !registries::named_list(*c.app.db, kind, *id))
      return refused("Lista " + std::to_string(*id) + " non trovata");
    // Works on a copy, so that the optional id can be replaced by the plain number the SQL
    // parameter takes while the caller's arguments stay as they came.
    std::vector<json> arguments = c.arguments;
    arguments.at(2) = id.value_or(0);  // no stored list has the id 0
    CallContext call{c.endpoint, arguments, c.user, c.app, c.maximum_message_bytes};
    const service::SqlTable spec = members_table(kind);
    // Stream and export share one description, so both give the same columns and marks.
    return as_export ? service::sql_table_export(call, c.app.db->sql(), spec)
                     : service::sql_table_stream(call, c.app.db->sql(), spec);
  });
}

Outcome list_save(CallContext& c) {
  return guarded([&] {
    const NamedListKind kind = list_kind(c, 0);
    // Read before the change starts, as is the kind, so an ill-typed member throws before anything
    // is written.
    const auto member_ids = ids_of(c.arguments.at(3));
    // Tells the store whether a member exists. The kind chooses the table, because the same number
    // can be both a customer and an article.
    const auto known = [&c, kind](std::uint32_t id) {
      if (kind == NamedListKind::customers) return store::CustomerStore(*c.app.db).find(id).has_value();
      return store::ArticleStore(*c.app.db).summary(id).has_value();
    };
    // The outer guarded is there for the kind, which is read before this point and can already
    // refuse.
    return stored_change_on(c, kRegistryDomains, [&] {
      registries::save_named_list(*c.app.db, kind, some_id(c.arguments.at(1)),
                                  c.arguments.at(2).get<std::string>(), member_ids, known);
    });
  });
}

Outcome list_delete(CallContext& c) {
  return guarded([&] {
    // Read outside the change, so an unknown variant is refused before one begins.
    const NamedListKind kind = list_kind(c, 0);
    return stored_change_on(c, kRegistryDomains,
                            [&] { registries::delete_named_list(*c.app.db, kind, u32_at(c, 1)); });
  });
}

// --- canvases ---

json canvases_rows(CallContext& c) {
  // A canvas is in force on the peer's today, both ends included.
  const std::uint32_t today = store::packed_date_of(c.app.now_ms());
  // The day above is taken once before the loop, so one table never judges two canvases by
  // different days.
  json rows = json::array();
  for (const store::Canvas& k : registries::canvases(*c.app.db)) {
    // The packed dates are compared as plain numbers, which needs later days to have larger
    // values. A canvas that starts and ends today is active; one that ended yesterday is not.
    rows.push_back({{"row_id", k.id},
                    {"active", k.start_date <= today && today <= k.end_date},
                    {"start_date", k.start_date},
                    {"end_date", k.end_date},
                    {"discount", k.discount},
                    {"name", k.name}});
  }
  return rows;
}

// Adds to the table's fields the customer and article lists that the canvas covers, which only the
// form needs.
Outcome canvas_get(CallContext& c) {
  const std::uint32_t id = u32_at(c, 0);
  const auto k = registries::canvas(*c.app.db, id);
  if (!k) return not_found("Canvas", id);
  return Outcome::value(c.endpoint, {{"id", optional_id(k->id)},
                                     {"start_date", k->start_date},
                                     {"end_date", k->end_date},
                                     {"discount", k->discount},
                                     {"name", k->name},
                                     {"customer_list_ids", k->customer_list_ids},
                                     {"article_list_ids", k->article_list_ids}});
}

Outcome canvas_save(CallContext& c) {
  // The record is built from the form alone and not merged with the stored one: each field must be
  // present, and an empty array of lists means that the canvas has none.
  const json& form = c.arguments.at(0);
  store::Canvas k;
  k.name = form.at("name").get<std::string>();
  k.start_date = form.at("start_date").get<std::uint32_t>();
  k.end_date = form.at("end_date").get<std::uint32_t>();
  k.discount = form.at("discount").get<double>();
  k.customer_list_ids = ids_of(form.at("customer_list_ids"));
  k.article_list_ids = ids_of(form.at("article_list_ids"));
  return stored_change_on(c, kRegistryDomains,
                          [&] { registries::save_canvas(*c.app.db, some_id(form.at("id")), k); });
}

Outcome canvas_delete(CallContext& c) {
  return stored_change_on(c, kRegistryDomains, [&] { registries::delete_canvas(*c.app.db, u32_at(c, 0)); });
}

}  // namespace

void add_settings_handlers(service::Handlers& handlers) {
  const std::string m = "settings_anagrafiche::";
  // The two selects have a prefix of their own and are open to every user; the endpoints after
  // them ask for the registries permission.
  handlers.add("articoli_select::get_categorie_commerciali", category_select, service::kEveryUser);
  handlers.add("articoli_select::get_sottocategorie_commerciali", subcategory_select, service::kEveryUser);
  add_rows_table(handlers, m + "get_commercial_categories_table", categories_rows, kRegistries);
  handlers.add(m + "get_commercial_category", category_get, kRegistries);
  handlers.add(m + "save_commercial_category", category_save, kRegistries);
  handlers.add(m + "delete_commercial_category", category_delete, kRegistries);
  add_rows_table(handlers, m + "get_commercial_subcategories_table", subcategories_rows, kRegistries);
  handlers.add(m + "get_commercial_subcategory", subcategory_get, kRegistries);
  handlers.add(m + "save_commercial_subcategory", subcategory_save, kRegistries);
  handlers.add(m + "delete_commercial_subcategory", subcategory_delete, kRegistries);
  add_rows_table(handlers, m + "get_named_lists_table", lists_rows, kRegistries);
  handlers.add(m + "get_named_list", list_get, kRegistries);
  // Registered by hand, not through add_rows_table, because this table is streamed from SQL
  // instead of built as rows. The two lambdas differ only in the export flag.
  handlers.add(
      m + "get_named_list_members_table", [](CallContext& c) { return members_rows(c, false); }, kRegistries);
  handlers.add(
      m + "get_named_list_members_table_export", [](CallContext& c) { return members_rows(c, true); },
      kRegistries);
  handlers.add(m + "save_named_list", list_save, kRegistries);
  handlers.add(m + "delete_named_list", list_delete, kRegistries);
  add_rows_table(handlers, m + "get_canvases_table", canvases_rows, kRegistries);
  handlers.add(m + "get_canvas", canvas_get, kRegistries);
  handlers.add(m + "save_canvas", canvas_save, kRegistries);
  handlers.add(m + "delete_canvas", canvas_delete, kRegistries);
}

}  // namespace peer::areas
