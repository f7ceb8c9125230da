/*
 * Serves the read side of stock: three lists described as SQL tables, and one handler that
 * assembles the full record of a single operation. Each list pairs a table description with a
 * refusal function that checks the call's arguments, and add_stock_movement_handlers registers the
 * pairs. Where costs are shown, the costing is brought up to date first, because the queries read
 * the values it stored. The kind table at the top ties the stored operation kinds to their JSON
 * variants and labels; the eight type codes of the movements list derive from those six kinds and
 * the direction.
 */
#include "areas/articles/stock_movements.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "areas/articles/access.h"
#include "service/lookups_rows.h"
#include "service/sql_table.h"
#include "service/table_fields.h"
#include "service/wire_time.h"
#include "store/articles.h"
#include "store/registries.h"
#include "store/stock_ledger.h"

namespace peer::areas {

namespace {

using service::CallContext;
using service::json;
using service::Outcome;
using service::SqlFilter;
using service::SqlTable;
using service::lookup_rows::not_found;
using service::lookup_rows::refused;

// Decimals of the money integers: values are kept in hundredths, so 1250 means 12.50. The "/
// 100.0" in the inventory's SQL and the 100.0 in the packed columns rest on the same scale and
// must change with it.
constexpr int kCurrencyScale = 2;

using articles::add_list;
using articles::needs;

// Ties a stored kind to its two spellings: `variant` is what the JSON carries and is matched
// exactly, `label` is the text put into messages.
struct KindName {
  store::OperationKind kind;
  const char* variant;
  const char* label;
};

// The position matters: kind_name takes entry number kind - 1, so the entries must stay in the
// order of the enum's values, starting from 1.
constexpr std::array<KindName, 6> kKinds = {{
    {store::OperationKind::supplier_receipt, "SupplierReceipt", "Carico ordine a fornitore"},
    {store::OperationKind::manual_adjustment, "ManualAdjustment", "Rettifica manuale"},
    {store::OperationKind::automatic_adjustment, "AutomaticAdjustment", "Rettifica automatica"},
    {store::OperationKind::production, "Production", "Produzione"},
    {store::OperationKind::customer_shipment, "CustomerShipment", "Scarico ordine da cliente"},
    {store::OperationKind::location_transfer, "LocationTransfer", "Spostamento"},
}};

// A value outside 1 to 6 throws std::out_of_range through at(); 0 does too, since 0 - 1 wraps to
// the largest size_t.
const KindName& kind_name(store::OperationKind kind) { return kKinds.at(static_cast<std::size_t>(kind) - 1); }

// Writes the shape that key_of reads back, so a key sent out in a result can be passed in again as
// the argument of operation_details.
json key_json(const store::OperationKey& key) {
  return {{"id", key.id}, {"kind", {{"variant", kind_name(key.kind).variant}}}};
}

// The inverse of key_json. A missing part, or a variant not in kKinds, gives nullopt, which the
// caller turns into a refusal; an id that is present but not a number throws from get instead.
std::optional<store::OperationKey> key_of(const json& v) {
  if (!v.is_object() || !v.contains("id") || !v.contains("kind") || !v["kind"].is_object())
    return std::nullopt;
  // A kind without a variant reads as the empty string, which matches no entry and so ends in
  // nullopt.
  const std::string variant = v["kind"].value("variant", std::string());
  for (const KindName& k : kKinds) {
    if (variant == k.variant) return store::OperationKey{v["id"].get<std::uint64_t>(), k.kind};
  }
  return std::nullopt;
}

// How many stored quantity units make one whole unit: 10 to the power of the scale, in integers so
// that it is exact. Scale 3 gives 1000; scale 0 leaves 1.
std::int64_t units_of(const app::DataSet& data) {
  std::int64_t units = 1;
  for (int scale = data.document().value("quantity_scale", 3); scale > 0; --scale) units *= 10;
  return units;
}

// --- the movements list ---

// The type code of a movement: its operation's kind, production and transfers split by direction.
constexpr const char* kTypeCode =
    "(CASE m.operation_kind WHEN 1 THEN 1 WHEN 2 THEN 2 WHEN 3 THEN 3 WHEN 4 THEN (CASE WHEN m.quantity < 0 "
    "THEN 5 ELSE 4 END) WHEN 5 THEN 6 ELSE (CASE WHEN m.quantity < 0 THEN 8 ELSE 7 END) END)";

// Indexed by type code - 1, so the order must follow the codes that kTypeCode produces: code 5,
// production with a negative quantity, is the fifth label.
constexpr std::array<const char*, 8> kTypeLabels = {"Carico ordine a fornitore", "Rettifica manuale",
                                                    "Rettifica automatica",      "Carico di produzione",
                                                    "Scarico di produzione",     "Scarico ordine da cliente",
                                                    "Spostamento in entrata",    "Spostamento in uscita"};

// The (kind and direction, label) pairs of the six kinds, as a query: the label of the type code that
// kTypeCode gives the kind in that direction. The key, kind * 2 + (quantity < 0), is cheaper per row
// than the type code; the packed list row holds it.
std::string type_labels_sql() {
  std::string out;
  for (int kind = 1; kind <= 6; ++kind) {
    for (const int out_going : {0, 1}) {
      // Repeats the CASE of kTypeCode and must change with it. Kind 4 going out has key 4 * 2 + 1
      // = 9 and code 5; kind 6 coming in has key 12 and code 7. Kinds 1, 2, 3 and 5 give both
      // directions the same label.
      const int code = kind <= 3 ? kind : kind == 4 ? 4 + out_going : kind == 5 ? 6 : 7 + out_going;
      // The first pair opens the VALUES list and later ones continue it. Labels are pasted between
      // single quotes without escaping, so one containing an apostrophe would break the statement.
      out += (out.empty() ? "VALUES (" : ", (") + std::to_string(kind * 2 + out_going) + ", '" +
             kTypeLabels.at(static_cast<std::size_t>(code) - 1) + "')";
    }
  }
  return out;
}

SqlTable movements_table() {
  SqlTable t;
  // The balance over all locations and the values are the ones the costing left on each movement (the
  // list's readers bring the costs up to date first), and the movements' list index holds them all in
  // one packed text: the rows come straight from that index, newest first, with nothing looked up,
  // summed or sorted per movement, and one column read each. The location's name and the type's label
  // are read once per call.
  t.from = "FROM stock_movements m";
  // A movement not valued yet reads its NULLs as 0.
  t.packed = service::SqlPacked{"m.list_row",
                                {{"quantity"},
                                 {"global_quantity_after"},
                                 {"base_value", 16, 100.0},
                                 {"processed_base_value", 16, 100.0},
                                 {"movement_date", 8},
                                 {"operation_id_low", 8},
                                 {"operation_id_high", 8},
                                 {"operation_kind", 8},
                                 {"movement_type"},
                                 {"location"}}};
  // Location 0 (none) has no name.
  t.keyed_texts = {{"location", "", "SELECT id, value FROM locations"},
                   {"movement_type", "", type_labels_sql()}};
  // An article's movements, unfiltered, are as many as the ledger's triggers counted.
  t.kept_count = service::SqlKeptCount{
      {"article_id"},
      "SELECT coalesce((SELECT movements FROM stock_movement_counts WHERE article_id = ?), 0)"};
  t.sorts = {{2, "m.effective_at"}, {4, "m.quantity"}};
  // The type is filtered on the computed code, not on the stored kind, so code 4 finds production
  // that came in and leaves out the materials it drew. The period compares the day column, while
  // sorting uses the full time.
  t.filters = {{"article_id", SqlFilter::Kind::equals, {"m.article_id"}},
               {"movement_type", SqlFilter::Kind::equals, {kTypeCode}},
               {"location_id", SqlFilter::Kind::equals, {"m.location_id"}},
               {"movement_dates", SqlFilter::Kind::between, {"m.effective_date"}}};
  // Newest first, the order of the article's time index walked backwards (the last "m.id", which the
  // tie-break's own direction follows, changes nothing once the ids are ordered).
  t.order = "m.effective_at DESC, m.id DESC, m.id";
  return t;
}

// Refuses what the list cannot show: an unknown article or a type outside 1 to 8.
std::optional<Outcome> movements_refusal(CallContext& c) {
  // The list shows stored cost values, so the costing has to catch up before the rows are read;
  // otherwise recent movements would show old values, or 0 where none is stored yet. It runs even
  // when the call is then refused.
  store::bring_costs_up_to_date(*c.app.db);
  const std::uint32_t article = c.arguments.at(1).get<std::uint32_t>();
  if (!store::ArticleStore(*c.app.db).summary(article)) return not_found("Articolo", article);
  // No type given means no restriction, so only a present value is checked.
  if (const json* type = service::present_value(c.arguments.at(2)); type != nullptr) {
    // Read as a signed 64-bit number so that a negative type is still seen as negative by the
    // range check and quoted as sent in the message.
    const auto n = type->get<std::int64_t>();
    if (n < 1 || n > 8) return refused("Tipo movimento " + std::to_string(n) + " non valido");
  }
  return std::nullopt;
}

// --- where used ---

SqlTable where_used_table() {
  SqlTable t;
  // One row per bill that uses the article: its quantity there, summed over the bill's lines.
  t.from =
      "FROM (SELECT b.id AS bom_id, b.article_id AS user_id, l.component_id, sum(l.quantity) AS quantity "
      "FROM article_bom_lines l JOIN article_boms b ON b.id = l.bom_id GROUP BY b.id, l.component_id) u "
      "JOIN articles a ON a.id = u.user_id";
  // The quantity belongs to the bill, while all the other columns describe the article that the
  // bill makes.
  t.columns = {{"quantity", "u.quantity"},
               {"bottle_size", "a.bottle_size"},
               {"id", "a.id"},
               {"pieces_per_blister", "a.pieces_per_blister"},
               {"code", "a.code"},
               {"description", "a.description"}};
  t.sorts = {{4, "u.quantity"},
             {6, "a.code"},
             {8, "a.description"},
             {10, "a.bottle_size"},
             {12, "a.pieces_per_blister"}};
  // Applied outside the grouped subquery, which is why component_id is both selected and grouped
  // there. A bill with two lines of the same component, 2 and 3, gives one row of 5.
  t.filters = {{"article_id", SqlFilter::Kind::equals, {"u.component_id"}}};
  // An article with several bills using the component has a row for each; the bill's id keeps
  // those rows in a fixed order.
  t.order = "a.id, u.bom_id";
  return t;
}

// Checks only that the article exists, so an unknown one is refused and not shown as unused. Costs
// are not refreshed, since this list has no value column.
std::optional<Outcome> where_used_refusal(CallContext& c) {
  const std::uint32_t article = c.arguments.at(1).get<std::uint32_t>();
  if (!store::ArticleStore(*c.app.db).summary(article)) return not_found("Articolo", article);
  return std::nullopt;
}

// --- the inventory at a date ---

SqlTable inventory_table(std::int64_t units) {
  // `units` is the number of stored quantity units in a whole one, from units_of. It is written
  // into the SQL text, so a table built for one scale is wrong for another.
  SqlTable t;
  // The stock and its value at the end of the report date (the one "?" of the FROM).
  t.from =
      "FROM articles a JOIN units_of_measure u ON u.id = a.unit_of_measure_id "
      "LEFT JOIN article_classification_paths p ON p.id = a.classification_id "
      "JOIN (SELECT m.article_id, sum(m.quantity) AS quantity, sum(coalesce(v.value_1, 0)) AS value_1, "
      "sum(coalesce(v.value_2, 0)) AS value_2 FROM stock_movements m LEFT JOIN stock_movement_values v ON "
      "v.movement_id = m.id WHERE m.effective_date <= ? GROUP BY m.article_id) s ON s.article_id = a.id";
  // Leaves out articles whose movements cancel out by the report date, whatever value remains on
  // them. Those with no movement by then are already dropped by the inner join on the sums.
  t.where = "s.quantity <> 0";
  // Hundredths to currency; the decimal point in 100.0 forces real division, where dividing two
  // integers would cut the cents off.
  const std::string total = "s.value_1 / 100.0";
  // Value per whole unit. With 1000 units to one, a stock of 2500 worth 1250 hundredths gives 1250
  // * 1000.0 / 100.0 / 2500 = 5.0, which is 12.50 over 2.5 pieces. The appended ".0" keeps the
  // arithmetic real.
  const std::string unit = "CASE WHEN s.quantity = 0 THEN 0.0 ELSE s.value_1 * " + std::to_string(units) +
                           ".0 / 100.0 / s.quantity END";
  // The same two formulas over the second stored value, which feeds the production-inclusive
  // columns.
  const std::string total_2 = "s.value_2 / 100.0";
  const std::string unit_2 = "CASE WHEN s.quantity = 0 THEN 0.0 ELSE s.value_2 * " + std::to_string(units) +
                             ".0 / 100.0 / s.quantity END";
  t.columns = {{"article_id", "a.id"},
               {"quantity", "s.quantity"},
               {"raw_material_unit_cost", unit},
               {"raw_material_total_cost", total},
               {"production_inclusive_unit_cost", unit_2},
               {"production_inclusive_total_cost", total_2},
               {"unit", "u.label"},
               {"code", "a.code"},
               {"description", "a.description"},
               {"classification", "coalesce(p.label_path, '')"}};
  t.sorts = {{4, "s.quantity"}, {6, "u.label"}, {8, "a.code"}, {10, "a.description"}, {12, "p.label_path"},
             {14, unit},        {16, total},    {18, unit_2},  {20, total_2}};
  // The report date is a parameter, not a condition on the outer rows: it fills the "?" inside the
  // subquery, so it limits which movements are summed. The other two filters pick among the
  // finished article rows.
  t.filters = {{"report_date", SqlFilter::Kind::parameter, {"m.effective_date"}},
               {"article_id", SqlFilter::Kind::equals, {"a.id"}},
               {"classification", SqlFilter::Kind::path, {"p.filter_path"}}};
  t.order = "a.id";
  return t;
}

// Brings the stored values up to date before they are summed, then refuses a zero date. Whether
// the optional filters match anything is not checked here.
std::optional<Outcome> inventory_refusal(CallContext& c) {
  store::bring_costs_up_to_date(*c.app.db);
  if (c.arguments.at(1).get<std::int64_t>() == 0) return refused("Data non valida");
  return std::nullopt;
}

// --- an operation's details ---

json values_json(const store::CostValues& v) {
  return {{"quantity", v.quantity}, {"value_1", v.value_1}, {"value_2", v.value_2}};
}

// Says where a movement's cost came from, as a tagged variant. A weighted basis takes precedence:
// when one is present, lots are not reported even if there are some. With neither, the variant is
// "None" and carries no value.
json provenance_json(const store::MovementCost& m) {
  if (m.weighted_basis) return {{"variant", "WeightedBasis"}, {"value", values_json(*m.weighted_basis)}};
  if (m.lots.empty()) return {{"variant", "None"}};
  json lots = json::array();
  for (const store::LotAllocation& lot : m.lots) {
    lots.push_back({{"source", key_json(lot.source)},
                    {"quantity", lot.drawn.quantity},
                    {"value_1", lot.drawn.value_1},
                    {"value_2", lot.drawn.value_2}});
  }
  return {{"variant", "Lots"}, {"value", lots}};
}

// Joins facts from three places: costs from `m`, the running balance from the matching ledger
// movement, and time and cause from the operation, which are the same on all its rows. `other` is
// empty unless a transfer has a second side.
json movement_json(const store::OperationKey& key, const store::MovementCost& m, std::int64_t global_after,
                   std::int64_t effective_at_ms, std::uint32_t ordinal,
                   const std::optional<store::OperationKey>& cause, std::optional<std::uint32_t> other) {
  return {
      {"provenance", provenance_json(m)},
      {"operation", key_json(key)},
      {"cause", cause ? json{{"variant", "Some"}, {"value", key_json(*cause)}} : json{{"variant", "None"}}},
      {"quantity", m.quantity},
      {"global_quantity_after", global_after},
      {"value_1", m.value_1},
      {"value_2", m.value_2},
      {"unit_cost_1_after", m.unit_cost_1_after},
      {"unit_cost_2_after", m.unit_cost_2_after},
      {"other_location_id", service::lookup_rows::optional_id(other)},
      {"effective_at", service::wire_date_time(effective_at_ms)},
      {"article_id", m.article_id},
      {"location_id", m.location_id},
      {"event_ordinal", ordinal}};
}

// What the operation's materials are worth: what it drew, or for an operation that only brings stock
// in, what it brought.
std::pair<std::int64_t, std::int64_t> material_values(const std::vector<store::MovementCost>& costs) {
  // Outgoing values are subtracted, so a negative value counts as positive worth. Movements of
  // -300, -200 and +900, the first two with negative quantities, give 500; the 900 is left out
  // because something was drawn. With no outgoing movement the incoming sum is returned, and with
  // no movements at all, zeros.
  std::int64_t out_1 = 0;
  std::int64_t out_2 = 0;
  std::int64_t in_1 = 0;
  std::int64_t in_2 = 0;
  bool draws = false;
  for (const store::MovementCost& m : costs) {
    if (m.quantity < 0) {
      draws = true;
      out_1 -= m.value_1;
      out_2 -= m.value_2;
    } else {
      in_1 += m.value_1;
      in_2 += m.value_2;
    }
  }
  return draws ? std::pair{out_1, out_2} : std::pair{in_1, in_2};
}

// Assembles the record in one pass over the movements, collecting on the way the articles and
// operations they mention. Those are sent once each in side lists, so the rows carry only ids and
// keys.
Outcome operation_details(CallContext& c) {
  const json& argument = c.arguments.at(0);
  const auto key = key_of(argument);
  if (!key) return refused("Tipo di operazione non riconosciuto");
  store::Database& db = *c.app.db;
  // Must come before operation_costs below, which would otherwise read values from before the
  // latest changes.
  store::bring_costs_up_to_date(db);
  const store::StockLedger ledger(db);
  const auto op = ledger.operation(*key);
  if (!op) {
    return refused(std::string("Operazione non trovata: ") + kind_name(key->kind).label + " #" +
                   std::to_string(key->id));
  }
  const store::ArticleStore articles(db);
  const auto cause = store::operation_cause(db, *key);
  const std::vector<store::OperationMovement> movements = store::operation_movements(db, *key);
  // Paired by index with `movements` in the loop below, so both queries have to return the
  // operation's rows in the same order.
  const std::vector<store::MovementCost> costs = store::operation_costs(db, *key);
  // Keyed by article id, so each article is looked up once when found, and the article list comes
  // out in ascending id order.
  std::map<std::uint32_t, store::ArticleSummary> summaries;
  // The operations the details name (lot sources and the cause), each with its date once.
  std::vector<store::OperationKey> named;
  // Keeps the order of first mention and drops repeats, so a source that supplied several rows is
  // looked up in the ledger once.
  const auto name = [&](const store::OperationKey& k) {
    if (std::find(named.begin(), named.end(), k) == named.end()) named.push_back(k);
  };
  if (cause) name(*cause);
  json rows = json::array();
  // Stops at the shorter list, so a row without its counterpart is left out rather than read past
  // the end.
  for (std::size_t i = 0; i < costs.size() && i < movements.size(); ++i) {
    const store::MovementCost& m = costs[i];
    // An article without a summary is not stored: its movement still appears, but the article list
    // has no entry for it.
    if (!summaries.count(m.article_id)) {
      if (auto s = articles.summary(m.article_id)) summaries.emplace(m.article_id, *s);
    }
    // The other side of a transfer: the operation's movement of the same article elsewhere.
    std::optional<std::uint32_t> other;
    // For a transfer from location 1 to location 2, the row at 1 gets 2 and the row at 2 gets 1.
    // If several rows match, the last one wins; other kinds leave it empty.
    if (key->kind == store::OperationKind::location_transfer) {
      for (const store::MovementCost& n : costs) {
        if (n.article_id == m.article_id && n.location_id != m.location_id) other = n.location_id;
      }
    }
    for (const store::LotAllocation& lot : m.lots) name(lot.source);
    rows.push_back(movement_json(*key, m, movements[i].global_quantity_after, op->effective_at_ms,
                                 static_cast<std::uint32_t>(i), cause, other));
  }
  json consumers = json::array();
  // The opposite direction to lot sources: later operations that drew on what this one brought in.
  // Their dates travel in the row itself, so they are not added to `named`.
  for (const store::LotConsumer& consumer : store::lot_consumers(db, *key)) {
    consumers.push_back({{"consumer", key_json(consumer.consumer)},
                         {"effective_at", service::wire_date_time(consumer.effective_at_ms)},
                         {"event_ordinal", consumer.ordinal},
                         {"article_id", consumer.article_id},
                         {"location_id", consumer.location_id},
                         {"quantity", consumer.drawn.quantity},
                         {"value_1", consumer.drawn.value_1},
                         {"value_2", consumer.drawn.value_2}});
  }
  json article_rows = json::array();
  for (const auto& [id, s] : summaries) {
    article_rows.push_back(
        {{"id", id}, {"code", s.code}, {"description", s.description}, {"unit_of_measure", s.unit}});
  }
  json references = json::array();
  for (const store::OperationKey& k : named) {
    const auto source = ledger.operation(k);
    // An operation that is not in the ledger keeps its entry, with date 0.
    references.push_back(
        {{"key", key_json(k)}, {"date", source ? store::packed_date_of(source->effective_at_ms) : 0U}});
  }
  json counted = json::array();
  for (const store::StocktakeCount& count : store::stocktake_counts(db, *key)) {
    const auto location =
        store::registries::simple_entry(db, store::SimpleRegistry::locations, count.location_id);
    // A count at a location without a name shows "-".
    counted.push_back(
        {{"quantity", count.quantity}, {"id", count.location_id}, {"name", location.value_or("-")}});
  }
  // Sent with the result because the quantities in it are raw integers; the fallback of 3 matches
  // the one in units_of.
  const int scale = c.app.data->document().value("quantity_scale", 3);
  const auto [material_1, material_2] = material_values(costs);
  json result = {{"movements", rows},
                 {"consumers", consumers},
                 {"key", key_json(*key)},
                 {"material_value_1", material_1},
                 {"material_value_2", material_2},
                 {"processing_cost", store::processing_cost(db, *key)},
                 {"effective_at", service::wire_date_time(op->effective_at_ms)},
                 {"quantity_scale", scale},
                 {"currency_scale", kCurrencyScale}};
  return Outcome::value(c.endpoint, {{"operation", result},
                                     {"articles", article_rows},
                                     {"references", references},
                                     {"stocktake_locations", counted},
                                     {"notes", op->notes},
                                     {"target_id", service::lookup_rows::optional_id(op->target_id)}});
}

}  // namespace

// The scale is read once here and fixed into the inventory's SQL, whereas operation_details reads
// it on every call. A changed scale therefore reaches the inventory list only when the handlers
// are registered again.
void add_stock_movement_handlers(service::Handlers& handlers, app::Context& app) {
  const std::int64_t units = units_of(*app.data);
  add_list(handlers, app, "articoli_main_page::article_movements_table", movements_table(),
           "articoli.MOVIMENTI_DI_MAGAZZINO", "articoli.VISUALIZZA_COSTI", movements_refusal);
  add_list(handlers, app, "articoli_main_page::get_utilizzo_nelle_distinte_base", where_used_table(),
           "articoli.UTILIZZO_NELLE_DISTINTE_BASE", "articoli.UTILIZZO_NELLE_DISTINTE_BASE",
           where_used_refusal);
  add_list(handlers, app, "statistiche_inventario::get", inventory_table(units), "statistiche.VIEW",
           "statistiche.VIEW", inventory_refusal);
  handlers.add("articoli_main_page::get_inventory_operation_details", operation_details,
               needs("articoli.MOVIMENTI_DI_MAGAZZINO"));
}

}  // namespace peer::areas
