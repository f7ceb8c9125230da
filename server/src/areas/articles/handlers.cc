/*
 * Answers the calls of the articles area: lists described as SQL tables, the article record with
 * its insert, update and delete, and the lookups for selection fields. The lists are handed to
 * add_list as specs, while the other calls have a handler each. The writes all run inside
 * article_change, which turns store errors into refusals and announces a change only once it has
 * succeeded. The search lookup alone keeps state between calls, an encoded answer guarded by a
 * mutex. Registration needs the database and the data set to be in place already.
 */
#include "areas/articles/handlers.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/log.h"
#include "areas/articles/access.h"
#include "areas/articles/article_record.h"
#include "service/lookups_rows.h"
#include "service/sql_table.h"
#include "service/tables.h"
#include "store/articles.h"
#include "store/registries.h"
#include "store/stock_ledger.h"
#include "store/suppliers.h"

namespace peer::areas {

namespace {

using service::CallContext;
using service::json;
using service::Outcome;
using service::SqlFilter;
using service::SqlTable;
using service::lookup_rows::not_found;
using service::lookup_rows::refused;

using articles::add_list;
using articles::needs;

// The commercial categories and subcategories a save is checked against: the registries' own.
store::ArticleReferences references(store::Database& db) {
  // Runs one query for the categories and one more for each category. A subcategory is stored as a
  // pair with its category, so that a save can tell whether the two belong together.
  store::ArticleReferences refs;
  for (const store::CommercialCategory& category : store::registries::commercial_categories(db)) {
    refs.commercial_categories.push_back(category.id);
    for (const store::CommercialSubcategoryRecord& sub :
         store::registries::commercial_subcategories(db, category.id))
      refs.commercial_subcategories.emplace_back(sub.id, sub.category_id);
  }
  return refs;
}

// One change of the articles: a refusal or a failure of the store answers Handler (15) with nothing
// written; a stored change is announced once, from the acting user, after its commit, with the other
// domains `mutate` returns.
template <typename F>
Outcome article_change(CallContext& c, F&& mutate) {
  // These two are announced for each change; what mutate returns is added behind them.
  std::vector<std::string> domains = {"articoli", "select-data"};
  try {
    // The store's work, commit included, has to be finished when mutate returns, because the event
    // goes out right after. Exceptions other than the two caught here pass on to the caller.
    const std::vector<std::string> others = mutate();
    domains.insert(domains.end(), others.begin(), others.end());
  } catch (const store::Refusal& r) {
    app::log_line(c.endpoint.path + " refused for user=" + c.user.username + ": " + r.message);
    return refused(r.message);
  } catch (const SQLite::Exception& e) {
    return refused(std::string("the change could not be stored: ") + e.what());
  }
  c.app.events.publish(c.user.id, domains);
  return Outcome::value(c.endpoint, nullptr);
}

// The order, receipt and shipment lists that show an article's code, description and unit.
const std::vector<std::string>& naming_lists() {
  static const std::vector<std::string> domains = {"ordini-a-fornitore", "carichi", "ordini-da-cliente",
                                                   "scarichi"};
  return domains;
}

// --- the lists ---

constexpr const char* kArticlesFrom =
    "FROM articles a JOIN units_of_measure u ON u.id = a.unit_of_measure_id "
    "LEFT JOIN article_classification_paths p ON p.id = a.classification_id "
    "LEFT JOIN stock_totals t ON t.article_id = a.id";
// An article without a row in stock_totals comes out of the left join with null, which counts as 0
// here.
constexpr const char* kQuantity = "coalesce(t.quantity, 0)";
constexpr const char* kOrdered = "coalesce(t.ordered_quantity, 0)";
// Saldo: what the article will have once its open orders arrive, over its minimum.
constexpr const char* kBalance =
    "coalesce(t.quantity, 0) + coalesce(t.ordered_quantity, 0) - a.minimum_stock";

// The expressions use the aliases a and p, so these filters fit only tables that read from
// kArticlesFrom.
std::vector<SqlFilter> article_filters() {
  return {{"article_id", SqlFilter::Kind::equals, {"a.id"}},
          {"classification", SqlFilter::Kind::path, {"p.filter_path"}}};
}

SqlTable articles_table() {
  SqlTable t;
  t.from = kArticlesFrom;
  t.columns = {{"quantity", kQuantity},
               {"bottle_size", "a.bottle_size"},
               {"id", "a.id"},
               {"pieces_per_blister", "a.pieces_per_blister"},
               {"unit", "u.label"},
               {"code", "a.code"},
               {"description", "a.description"},
               {"classification", "coalesce(p.label_path, '')"},
               {"has_bom", "EXISTS (SELECT 1 FROM article_boms b WHERE b.article_id = a.id)"}};
  // Pairs a sort number with its SQL expression; id and has_bom have none. The classification
  // sorts on the raw path, so an article without one sorts as null though it is shown as empty
  // text.
  t.sorts = {{4, kQuantity},
             {6, "u.label"},
             {8, "a.code"},
             {10, "a.description"},
             {12, "p.label_path"},
             {14, "a.bottle_size"},
             {16, "a.pieces_per_blister"}};
  t.filters = article_filters();
  t.order = "a.id";
  return t;
}

// With 50 in stock, 20 on order and a minimum of 30, the balance is 50 + 20 - 30 = 40.
SqlTable stock_table() {
  SqlTable t;
  t.from = kArticlesFrom;
  t.columns = {{"minimum_quantity", "a.minimum_stock"},
               {"quantity", kQuantity},
               {"balance", kBalance},
               {"unit", "u.label"},
               {"code", "a.code"},
               {"description", "a.description"}};
  // Quantity and balance reuse the constants of the columns, so the order always follows the value
  // shown.
  t.sorts = {{2, "a.code"}, {4, "a.description"}, {6, "a.minimum_stock"}, {8, kQuantity}, {10, kBalance}};
  t.filters = article_filters();
  t.order = "a.id";
  return t;
}

SqlTable below_stock_table() {
  SqlTable t;
  t.from = kArticlesFrom;
  // Open orders do not count here: with 10 in stock, 40 ordered and a minimum of 30, the article
  // is listed although its balance is 20. Stock equal to the minimum is not listed.
  t.where = "coalesce(t.quantity, 0) < a.minimum_stock";
  t.columns = {{"minimum_quantity", "a.minimum_stock"},
               {"quantity", kQuantity},
               {"ordered_quantity", kOrdered},
               {"balance", kBalance},
               {"unit", "u.label"},
               {"code", "a.code"},
               {"description", "a.description"}};
  t.sorts = {{2, "a.code"},  {4, "a.description"}, {6, "a.minimum_stock"},
             {8, kQuantity}, {10, kOrdered},       {12, kBalance}};
  t.filters = article_filters();
  t.order = "a.id";
  return t;
}

// Receipts are the ledger's supplier-receipt movements; `units` is 10^quantity_scale.
SqlTable receipts_table(double units) {
  SqlTable t;
  t.from =
      "FROM stock_movements m JOIN stock_operations o ON o.kind = m.operation_kind AND o.id = m.operation_id "
      "JOIN articles a ON a.id = m.article_id JOIN units_of_measure u ON u.id = a.unit_of_measure_id";
  t.where = "m.operation_kind = 1";
  // std::to_string writes the divisor with decimals, as in 1000.000000, so SQLite divides as real
  // numbers and keeps the fraction. A quantity of 2500 at a unit cost of 4.2 gives 4.2 * 2500 /
  // 1000 = 10.5. A movement without a cost totals 0.
  const std::string total = "coalesce(m.unit_cost, 0) * m.quantity / " + std::to_string(units);
  t.columns = {{"quantity", "m.quantity"},      {"taxable_unit_cost", "coalesce(m.unit_cost, 0)"},
               {"taxable_total_cost", total},   {"unit", "u.label"},
               {"supplier", "o.supplier_name"}, {"arrival_date", "m.effective_date"}};
  t.sorts = {{6, "m.effective_date"},
             {8, "o.supplier_name"},
             {10, "m.quantity"},
             {12, "coalesce(m.unit_cost, 0)"},
             {14, total}};
  // The article filter uses the movement's own column, and the supplier filter searches the name
  // stored with the operation.
  t.filters = {{"article_id", SqlFilter::Kind::equals, {"m.article_id"}},
               {"supplier", SqlFilter::Kind::contains, {"o.supplier_name"}},
               {"arrival_period", SqlFilter::Kind::between, {"m.effective_date"}}};
  t.order = "m.id";
  return t;
}

// --- the article record ---

std::uint32_t id_argument(const CallContext& c) { return c.arguments.at(0).get<std::uint32_t>(); }

Outcome get_article(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const auto article = store::ArticleStore(*c.app.db).article(id);
  if (!article) return not_found("Articolo", id);
  return Outcome::value(c.endpoint, articles::record_of(*article));
}

// Shared by insert and update. The record is parsed first, so a malformed one is refused before
// the store is read or written.
Outcome save_article(CallContext& c, bool insert) {
  store::Article article;
  try {
    article = articles::article_of(c.arguments.at(0));
  } catch (const json::exception& e) {
    return refused(std::string("the article record is malformed: ") + e.what());
  }
  // Bills are changed only by who may edit them; the others keep what is stored.
  const bool keep_bills =
      !service::allowed(service::current_user(c), service::flag("articoli.MODIFICA_DISTINTA_BASE"));
  // Read before the change starts, and outside article_change, so a database error here is not
  // turned into its refusal.
  const store::ArticleReferences refs = references(*c.app.db);
  return article_change(c, [&] {
    store::ArticleStore articles(*c.app.db);
    if (insert) {
      // A new article has no stored bills to keep, so the ones sent are dropped; on an update
      // keep_bills is passed on to the store instead.
      if (keep_bills) article.bills.clear();
      const std::uint32_t id = articles.insert(article, refs);
      app::log_line("article " + std::to_string(id) + " " + article.code +
                    " inserted by user=" + c.user.username);
      return std::vector<std::string>{};
    }
    // Has to be read before the update, which overwrites the values compared below. A record
    // without an id has no earlier state, and update is left to deal with it.
    const auto before = article.id ? articles.summary(*article.id) : std::nullopt;
    articles.update(article, refs, keep_bills);
    // The other lists show only these three values, so a new price, for example, does not make
    // clients reload them. When the earlier state is unknown the change counts as shown.
    const bool shown_changed = !before || before->code != article.code ||
                               before->description != article.description ||
                               before->unit_of_measure_id != article.unit_of_measure_id;
    return shown_changed ? naming_lists() : std::vector<std::string>{};
  });
}

Outcome insert_article(CallContext& c) { return save_article(c, true); }
Outcome update_article(CallContext& c) { return save_article(c, false); }

Outcome delete_article(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  return article_change(c, [&] {
    const store::StockLedger ledger(*c.app.db);
    // The store calls back for the ledger's figures on the article: the quantity held, whether it
    // has movements and the quantity on order. If remove throws a Refusal, article_change answers
    // with its message and nothing is announced.
    store::ArticleStore(*c.app.db).remove(id, [&](std::uint32_t article) {
      return store::ArticleStockCheck{ledger.quantity_at(article), ledger.has_movements(article),
                                      ledger.ordered_quantity(article)};
    });
    return std::vector<std::string>{};
  });
}

// --- lookups ---

// Ten thousand rows take a while to encode: the answer is kept until the articles change, or until
// anything else writes to the database (rows a test inserts through the control surface).
Outcome articles_search(CallContext& c) {
  // The first four members are the key under which the encoded body is valid. The null db matches
  // no open database, so the first call builds the answer.
  struct Kept {
    const void* db = nullptr;
    std::int64_t version = 0;
    std::int64_t changes = 0;
    const flatweave::Layout* layout = nullptr;
    service::Bytes body;
  };
  static std::mutex mutex;
  static Kept kept;
  const store::ArticleStore articles(*c.app.db);
  const std::int64_t version = articles.version();
  // Counts the rows changed through this connection since it was opened, whichever table they were
  // in. Both counters are read before the rows, so a write in between leaves an older key and the
  // next call builds again.
  const std::int64_t changes = c.app.db->sql().getTotalChanges();
  // Held to the end of the function, so that callers arriving during a rebuild wait and can then
  // use its result.
  const std::lock_guard<std::mutex> lock(mutex);
  // The layout is part of the key because the kept bytes were encoded for one result type; the
  // database pointer tells a replaced database from the former one.
  if (kept.db != c.app.db.get() || kept.version != version || kept.changes != changes ||
      kept.layout != c.endpoint.result) {
    json rows = json::array();
    for (const store::ArticleSearchRow& a : articles.search_rows()) {
      rows.push_back({{"0", a.id},
                      {"1", a.code},
                      {"2", a.description},
                      {"3", a.unit_of_measure_id},
                      {"4", a.unit_cost}});
    }
    Outcome o = Outcome::value(c.endpoint, rows);
    // A failed encoding is returned but not kept, so the next call tries again.
    if (o.type != Outcome::Type::value) return o;
    kept = {c.app.db.get(), version, changes, c.endpoint.result, std::move(o.body)};
  }
  Outcome o;
  // Copied rather than moved, since the kept bytes serve later calls too, and copied under the
  // lock because another call may replace them.
  o.body = kept.body;
  return o;
}

Outcome article_suppliers(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  const store::ArticleStore articles(*c.app.db);
  // Tells an unknown article, answered as not found, from a known one without suppliers, answered
  // with an empty list.
  if (!articles.summary(id)) return not_found("Articolo", id);
  const store::SupplierStore suppliers(*c.app.db);
  json rows = json::array();
  for (const store::SupplierLink& link : articles.suppliers(id)) {
    // A link whose supplier is not found is left out instead of failing the whole lookup.
    if (const auto supplier = suppliers.find(link.supplier_id))
      rows.push_back({{"0", link.supplier_id}, {"1", supplier->business_name}});
  }
  return Outcome::value(c.endpoint, rows);
}

Outcome supplier_articles(CallContext& c) {
  const std::uint32_t id = id_argument(c);
  // The same distinction as for an article's suppliers: an unknown supplier is an error, one
  // without articles gives an empty list.
  if (!store::SupplierStore(*c.app.db).find(id)) return not_found("Fornitore", id);
  json rows = json::array();
  for (const store::SuppliedArticle& a : store::ArticleStore(*c.app.db).supplied_by(id))
    rows.push_back({{"0", a.article_id}, {"1", a.code}, {"2", a.description}, {"3", a.unit_cost}});
  return Outcome::value(c.endpoint, rows);
}

Outcome units_of_measure(CallContext& c) {
  // Read straight from the table, with the order by id keeping the answer the same from call to
  // call.
  SQLite::Statement q(c.app.db->sql(), "SELECT id, label FROM units_of_measure ORDER BY id");
  json rows = json::array();
  while (q.executeStep())
    rows.push_back({{"0", q.getColumn(0).getInt64()}, {"1", q.getColumn(1).getString()}});
  return Outcome::value(c.endpoint, rows);
}

}  // namespace

// Each handler checks its user's flags itself (a read needs fewer than a write), so none is given at
// registration.
void add_articles_handlers(service::Handlers& handlers, app::Context& app) {
  add_list(handlers, app, "articoli_main_page::get_articoli", articles_table(), "articoli.LIST",
           "articoli.LIST");
  add_list(handlers, app, "articoli_main_page::get_giacenze", stock_table(), "articoli.LIST",
           "articoli.LIST");
  add_list(handlers, app, "articoli_main_page::get_sotto_scorta", below_stock_table(), "articoli.LIST",
           "articoli.LIST");
  // Computed once at registration: a quantity_scale of 3, also the default when the key is absent,
  // gives 1000. A data set with another scale takes effect in this list only when the handlers are
  // registered again.
  const double units = std::pow(10.0, app.data->document().value("quantity_scale", 3));
  // The export asks for a flag of its own, so a user may see the receipts in the form and still be
  // refused their export.
  add_list(handlers, app, "articoli_form::get_carichi", receipts_table(units), "articoli.FORM_GET_DATA",
           "articoli.VISUALIZZA_COSTI");
  // The flag for each of these calls is attached here; the one permission looked at inside a
  // handler is the right to edit bills of materials, in save_article.
  handlers.add("articoli_form::get_articolo", get_article, needs("articoli.FORM_GET_DATA"));
  handlers.add("articoli_form::insert_articolo", insert_article, needs("articoli.FORM_INSERT"));
  handlers.add("articoli_form::update_articolo", update_article, needs("articoli.FORM_UPDATE"));
  handlers.add("articoli_main_page::delete_articolo", delete_article, needs("articoli.DELETE"));
  // The lookups are open to every user, with no articles flag asked for.
  handlers.add("articoli_select::get_articoli_search", articles_search, service::kEveryUser);
  handlers.add("articoli_select::get_fornitori_articolo", article_suppliers, service::kEveryUser);
  handlers.add("articoli_select::get_unita_di_misura", units_of_measure, service::kEveryUser);
  handlers.add("fornitori_select::get_articoli_fornitore", supplier_articles, service::kEveryUser);
}

}  // namespace peer::areas
