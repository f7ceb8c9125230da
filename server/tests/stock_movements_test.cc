#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "areas/articles/stock_movements.h"
#include "lookups_fixture.h"
#include "store/articles.h"
#include "store/stock_ledger.h"
#include "table_values.h"

// An article's movements, its inventory at a date and an operation's details, over the demo store and
// operations a test records.
namespace peer::service::lookup_tests {
namespace {

using ::peer::testing::int64_of;

constexpr std::uint32_t kJune1 = 2026 << 9 | 6 << 5 | 1;
constexpr std::uint32_t kJune10 = 2026 << 9 | 6 << 5 | 10;
constexpr std::uint32_t kJune20 = 2026 << 9 | 6 << 5 | 20;

json key_json(std::uint64_t id, const char* kind) { return {{"id", id}, {"kind", {{"variant", kind}}}}; }
json options(int order = 0) { return {{"order_by", order}}; }
json range(std::uint32_t from, std::uint32_t to) { return {{"from", some(from)}, {"to", some(to)}}; }

class StockMovements : public Lookups {
 protected:
  StockMovements() {
    areas::add_stock_movement_handlers(handlers, context);
    // An article the demo gives no movement.
    SQLite::Statement q(context.db->sql(),
                        "SELECT a.id, a.unit_cost FROM articles a WHERE NOT EXISTS (SELECT 1 FROM "
                        "stock_movements m WHERE m.article_id = a.id) ORDER BY a.id LIMIT 1");
    if (!q.executeStep()) throw std::runtime_error("the demo has no article without movements");
    article = static_cast<std::uint32_t>(q.getColumn(0).getInt64());
    cost = q.getColumn(1).getDouble();
    // Recorded out of time order: the receipt of 1 June comes after the count of 10 June.
    ledger.record({{900001, store::OperationKind::manual_adjustment},
                   store::epoch_ms_of(kJune10),
                   "magazzino",
                   std::nullopt,
                   std::nullopt,
                   std::nullopt,
                   "",
                   {{article, 1, 10000, std::nullopt}}});
    ledger.record({{900002, store::OperationKind::supplier_receipt},
                   store::epoch_ms_of(kJune1),
                   "",
                   44,
                   std::nullopt,
                   std::nullopt,
                   "",
                   {{article, 2, 5000, 2.0}}});
    ledger.record(transfer({{article, 1, -3000, std::nullopt}, {article, 2, 3000, std::nullopt}}));
  }

  // The transfer of 20 June.
  static store::Operation transfer(std::vector<store::Movement> movements) {
    return {{900003, store::OperationKind::location_transfer},
            store::epoch_ms_of(kJune20),
            "",
            std::nullopt,
            std::nullopt,
            std::nullopt,
            "",
            std::move(movements)};
  }

  store::StockLedger ledger{*context.db};
  std::uint32_t article = 0;
  double cost = 0;
};

TEST_F(StockMovements, ABalanceSumsEveryEarlierMovementWhateverTheOrderOfRecording) {
  const store::OperationKey count{900001, store::OperationKind::manual_adjustment};
  ASSERT_EQ(store::operation_movements(*context.db, count).size(), 1u);
  EXPECT_EQ(store::operation_movements(*context.db, count)[0].global_quantity_after, 15000);
  const auto transfer =
      store::operation_movements(*context.db, {900003, store::OperationKind::location_transfer});
  ASSERT_EQ(transfer.size(), 2u);
  EXPECT_EQ(transfer[0].global_quantity_after, 12000);
  EXPECT_EQ(transfer[1].global_quantity_after, 15000);

  const json rows = table("articoli_main_page::article_movements_table",
                          {options(), article, none(), none(), {{"from", none()}, {"to", none()}}});
  ASSERT_EQ(rows.size(), 4u);
  std::vector<std::string> types;
  std::vector<std::int64_t> balances;
  for (const json& row : rows) {
    types.push_back(row["movement_type"].get<std::string>());
    balances.push_back(int64_of(row["global_quantity_after"]));
  }
  // Newest first; a transfer's two sides by their direction.
  EXPECT_EQ(types, (std::vector<std::string>{"Spostamento in entrata", "Spostamento in uscita",
                                             "Rettifica manuale", "Carico ordine a fornitore"}));
  EXPECT_EQ(balances, (std::vector<std::int64_t>{15000, 12000, 15000, 5000}));
  EXPECT_DOUBLE_EQ(rows[3]["base_value"].get<double>(), 10.0);
  EXPECT_EQ(rows[2]["operation_id_low"], 900001);
  EXPECT_EQ(rows[2]["operation_kind"], 2);

  // Both ends of the dates are kept; a type and a location filter together.
  EXPECT_EQ(table("articoli_main_page::article_movements_table",
                  {options(), article, none(), none(), range(kJune1, kJune10)})
                .size(),
            2u);
  const json inward = table("articoli_main_page::article_movements_table",
                            {options(), article, some(7), some(2), {{"from", none()}, {"to", none()}}});
  ASSERT_EQ(inward.size(), 1u);
  EXPECT_EQ(int64_of(inward[0]["quantity"]), 3000);
  EXPECT_EQ(refusal("articoli_main_page::article_movements_table",
                    {options(), article, some(0), none(), {{"from", none()}, {"to", none()}}}),
            "Tipo movimento 0 non valido");
}

TEST_F(StockMovements, TheKeptCountsFollowEveryWriteOfTheMovements) {
  SQLite::Database& db = context.db->sql();
  // Articles whose kept count is not the number of their movements.
  const auto wrong = [&] {
    return db
        .execAndGet(
            "SELECT count(*) FROM (SELECT article_id, count(*) AS n FROM stock_movements GROUP BY "
            "article_id) c "
            "FULL JOIN stock_movement_counts k USING (article_id) WHERE coalesce(c.n, 0) <> "
            "coalesce(k.movements, 0)")
        .getInt();
  };
  const auto listed = [&](std::uint32_t id) {
    return table("articoli_main_page::article_movements_table",
                 {options(), id, none(), none(), {{"from", none()}, {"to", none()}}})
        .size();
  };
  const auto other = static_cast<std::uint32_t>(
      db.execAndGet("SELECT min(id) FROM articles WHERE id <> " + std::to_string(article)).getInt64());
  const std::size_t others = listed(other);
  EXPECT_EQ(wrong(), 0);
  EXPECT_EQ(listed(article), 4u);

  // A replaced operation with a movement more, one of them of another article; a removed one; a
  // movement moved to another article straight in its table.
  ledger.replace(transfer(
      {{article, 1, -2000, std::nullopt}, {article, 2, 1000, std::nullopt}, {other, 2, 1000, std::nullopt}}));
  EXPECT_EQ(wrong(), 0);
  ledger.remove({900001, store::OperationKind::manual_adjustment});
  EXPECT_EQ(wrong(), 0);
  db.exec("UPDATE stock_movements SET article_id = " + std::to_string(other) +
          " WHERE operation_id = 900002");
  EXPECT_EQ(wrong(), 0);
  EXPECT_EQ(listed(article), 2u);
  EXPECT_EQ(listed(other), others + 2);
}

TEST_F(StockMovements, TheListedTextFollowsEveryWriteOfAMovementAndOfItsValues) {
  SQLite::Database& db = context.db->sql();
  // Movements whose kept text is not the one their columns spell now.
  const auto stale = [&] {
    return db
        .execAndGet(
            "SELECT count(*) FROM stock_movements WHERE list_row IS NOT printf("
            "'%016x%016x%016x%016x%08x%08x%08x%08x%016x%016x', quantity, quantity_after, value_1, value_2, "
            "effective_date & 4294967295, operation_id & 4294967295, (operation_id >> 32) & 4294967295, "
            "operation_kind & 4294967295, operation_kind * 2 + (quantity < 0), location_id)")
        .getInt();
  };
  const std::string movement =
      "(SELECT min(id) FROM stock_movements WHERE operation_id = 900002 AND article_id = " +
      std::to_string(article) + ")";
  const struct {
    const char* name;
    std::function<void()> write;
  } cases[] = {
      {"rewritten, not valued yet",
       [&] {
         ledger.replace(transfer({{article, 1, -500, std::nullopt}, {article, 2, 500, std::nullopt}}));
       }},
      {"valued", [&] { store::bring_costs_up_to_date(*context.db); }},
      {"its quantity changed",
       [&] { db.exec("UPDATE stock_movements SET quantity = -quantity WHERE id = " + movement); }},
      {"its location changed",
       [&] { db.exec("UPDATE stock_movements SET location_id = 7 WHERE id = " + movement); }},
      {"its date changed",
       [&] { db.exec("UPDATE stock_movements SET effective_date = 1 WHERE id = " + movement); }},
      {"its values changed",
       [&] { db.exec("UPDATE stock_movement_values SET value_1 = -12345, quantity_after = 9"); }},
      {"revalued", [&] { store::bring_costs_up_to_date(*context.db); }},
  };
  EXPECT_EQ(stale(), 0);
  for (const auto& c : cases) {
    c.write();
    EXPECT_EQ(stale(), 0) << c.name;
  }
}

TEST_F(StockMovements, TheInventoryIsTheStockAndItsValueAtTheEndOfTheDate) {
  const auto at = [&](std::uint32_t date) {
    return table("statistiche_inventario::get", {options(), date, some(article), none()});
  };
  const json june5 = at(2026 << 9 | 6 << 5 | 5);
  ASSERT_EQ(june5.size(), 1u);
  EXPECT_EQ(int64_of(june5[0]["quantity"]), 5000);
  EXPECT_DOUBLE_EQ(june5[0]["raw_material_total_cost"].get<double>(), 10.0);
  EXPECT_DOUBLE_EQ(june5[0]["raw_material_unit_cost"].get<double>(), 2.0);
  const json june10 = at(kJune10);
  ASSERT_EQ(june10.size(), 1u);
  EXPECT_EQ(int64_of(june10[0]["quantity"]), 15000);
  // The count of 10 June adds 10 units at the average cost of the stock it found (2 euro).
  EXPECT_NEAR(june10[0]["raw_material_total_cost"].get<double>(), 30.0, 1e-9);
  // Before the first movement there is nothing to value.
  EXPECT_TRUE(at(2026 << 9 | 5 << 5 | 31).empty());
  EXPECT_EQ(refusal("statistiche_inventario::get", {options(), 0, none(), none()}), "Data non valida");
}

// What the refusal cases compare: one value among the ledger's hundreds of thousands of rows tells.
TEST_F(StockMovements, TheStoresContentsTellOneChangedValue) {
  const json before = contents();
  const std::string notes = context.db->sql()
                                .execAndGet(
                                    "SELECT notes FROM stock_operations WHERE rowid = (SELECT "
                                    "max(rowid) FROM stock_operations)")
                                .getString();
  const auto change = [&](const std::string& text) {
    context.db->write([&] {
      SQLite::Statement q(context.db->sql(),
                          "UPDATE stock_operations SET notes = ? WHERE rowid = (SELECT max(rowid) FROM "
                          "stock_operations)");
      q.bind(1, text);
      q.exec();
    });
  };
  change(notes + "x");
  EXPECT_NE(contents(), before);
  change(notes);
  EXPECT_EQ(contents(), before);
}

TEST_F(StockMovements, DetailsCarryTheCauseTheCountAndGoWithTheirOperation) {
  const store::OperationKey count{900001, store::OperationKind::manual_adjustment};
  context.db->write([&] {
    store::record_operation_cause(context.db->sql(), count, {900002, store::OperationKind::supplier_receipt});
    store::record_stocktake_count(context.db->sql(), count, {1, 10000});
  });
  const json details =
      call("articoli_main_page::get_inventory_operation_details", {key_json(900001, "ManualAdjustment")});
  EXPECT_EQ(details["notes"], "magazzino");
  ASSERT_EQ(details["stocktake_locations"].size(), 1u);
  EXPECT_EQ(details["stocktake_locations"][0]["name"], "Magazzino centrale");
  EXPECT_EQ(details["operation"]["movements"][0]["cause"], some(key_json(900002, "SupplierReceipt")));
  EXPECT_EQ(details["references"][0]["date"], kJune1);
  EXPECT_EQ(details["articles"][0]["id"], article);
  EXPECT_EQ(details["target_id"], none());
  EXPECT_EQ(call("articoli_main_page::get_inventory_operation_details",
                 {key_json(900002, "SupplierReceipt")})["target_id"],
            some(44));
  EXPECT_EQ(refusal("articoli_main_page::get_inventory_operation_details",
                    {key_json(999999999, "LocationTransfer")}),
            "Operazione non trovata: Spostamento #999999999");

  ledger.remove(count);
  EXPECT_FALSE(store::operation_cause(*context.db, count));
  EXPECT_TRUE(store::stocktake_counts(*context.db, count).empty());
}

std::int64_t number(const json& v) { return v.get<std::int64_t>(); }

// Articles of the demo without movements: purchased ones (no bill) and a produced one (with a bill).
std::vector<std::uint32_t> unmoved_articles(store::Database& db, bool produced, int count) {
  SQLite::Statement q(
      db.sql(),
      "SELECT a.id FROM articles a WHERE EXISTS (SELECT 1 FROM article_boms b WHERE b.article_id "
      "= a.id) = ? AND NOT EXISTS (SELECT 1 FROM stock_movements m WHERE m.article_id = a.id) "
      "ORDER BY a.id DESC LIMIT ?");
  q.bind(1, produced ? 1 : 0);
  q.bind(2, count);
  std::vector<std::uint32_t> out;
  while (q.executeStep()) out.push_back(static_cast<std::uint32_t>(q.getColumn(0).getInt64()));
  if (out.size() != static_cast<std::size_t>(count))
    throw std::runtime_error("the demo lacks unmoved articles");
  return out;
}

constexpr std::int64_t kUnit = 1000;  // one whole unit at the demo's quantity scale

store::Operation operation(std::uint64_t id, store::OperationKind kind, std::uint32_t date,
                           std::vector<store::Movement> movements) {
  return {{id, kind},          store::epoch_ms_of(date) + 3600000, "", 7, std::nullopt, std::nullopt, "",
          std::move(movements)};
}

// One movement's values as the details give them: quantity, base, processed.
std::vector<std::int64_t> values_of(const json& movement) {
  return {number(movement["quantity"]), number(movement["value_1"]), number(movement["value_2"])};
}

std::vector<std::vector<std::int64_t>> lots_of(const json& movement) {
  std::vector<std::vector<std::int64_t>> out;
  if (movement["provenance"]["variant"] != "Lots") return out;
  for (const json& lot : movement["provenance"]["value"]) {
    out.push_back({lot["source"]["id"].get<std::int64_t>(), number(lot["quantity"]), number(lot["value_1"]),
                   number(lot["value_2"])});
  }
  return out;
}

TEST_F(StockMovements, PurchasedArticlesLeaveFirstInFirstOutAndABackDatedReceiptRevaluesWhatFollows) {
  const std::uint32_t bought = unmoved_articles(*context.db, false, 1)[0];
  using K = store::OperationKind;
  ledger.record(operation(910001, K::supplier_receipt, kJune1, {{bought, 1, 10 * kUnit, 2.0}}));
  ledger.record(operation(910002, K::supplier_receipt, kJune10, {{bought, 1, 10 * kUnit, 4.0}}));
  ledger.record(operation(910003, K::customer_shipment, kJune20, {{bought, 1, -15 * kUnit, std::nullopt}}));
  const auto shipment = [&] {
    return call("articoli_main_page::get_inventory_operation_details",
                {key_json(910003, "CustomerShipment")});
  };
  json details = shipment();
  json moved = details["operation"]["movements"][0];
  // All of the first lot (20 euro) and half of the second (20 of 40).
  EXPECT_EQ(values_of(moved), (std::vector<std::int64_t>{-15 * kUnit, -4000, -4000}));
  EXPECT_EQ(lots_of(moved), (std::vector<std::vector<std::int64_t>>{{910001, 10 * kUnit, 2000, 2000},
                                                                    {910002, 5 * kUnit, 2000, 2000}}));
  EXPECT_EQ(number(moved["unit_cost_1_after"]), 400);
  EXPECT_EQ(number(details["operation"]["material_value_1"]), 4000);
  ASSERT_EQ(details["references"].size(), 2u);
  EXPECT_EQ(details["references"][1]["date"], kJune10);
  const json lot =
      call("articoli_main_page::get_inventory_operation_details", {key_json(910002, "SupplierReceipt")});
  ASSERT_EQ(lot["operation"]["consumers"].size(), 1u);
  EXPECT_EQ(lot["operation"]["consumers"][0]["consumer"], key_json(910003, "CustomerShipment"));
  EXPECT_EQ(number(lot["operation"]["consumers"][0]["value_1"]), 2000);

  // A receipt recorded later but dated before the others is the first lot now.
  ledger.record(
      operation(910004, K::supplier_receipt, 2026 << 9 | 5 << 5 | 20, {{bought, 1, 10 * kUnit, 1.0}}));
  moved = shipment()["operation"]["movements"][0];
  EXPECT_EQ(values_of(moved), (std::vector<std::int64_t>{-15 * kUnit, -2000, -2000}));
  EXPECT_EQ(lots_of(moved).front(), (std::vector<std::int64_t>{910004, 10 * kUnit, 1000, 1000}));
  // The list shows what the revaluation left, newest first: the shipment, then the receipts.
  const json listed = table("articoli_main_page::article_movements_table",
                            {options(), bought, none(), none(), {{"from", none()}, {"to", none()}}});
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_DOUBLE_EQ(listed[0]["base_value"].get<double>(), -20.0);
  EXPECT_DOUBLE_EQ(listed[0]["processed_base_value"].get<double>(), -20.0);
  EXPECT_EQ(int64_of(listed[0]["global_quantity_after"]), 15 * kUnit);
  EXPECT_DOUBLE_EQ(listed[3]["base_value"].get<double>(), 10.0);
  EXPECT_EQ(int64_of(listed[3]["global_quantity_after"]), 10 * kUnit);
  const json stock = table("statistiche_inventario::get", {options(), kJune20, some(bought), none()});
  ASSERT_EQ(stock.size(), 1u);
  EXPECT_DOUBLE_EQ(stock[0]["raw_material_total_cost"].get<double>(), 50.0);  // 5 at 2 euro and 10 at 4
}

TEST_F(StockMovements, ProductionValuesItsProductsAndProducedArticlesLeaveAtTheWeightedAverage) {
  const std::vector<std::uint32_t> parts = unmoved_articles(*context.db, false, 2);
  const std::uint32_t product = unmoved_articles(*context.db, true, 1)[0];
  using K = store::OperationKind;
  ledger.record(operation(920001, K::supplier_receipt, kJune1, {{parts[0], 1, 10 * kUnit, 1.0}}));
  ledger.record(operation(920002, K::supplier_receipt, kJune1, {{parts[1], 1, 10 * kUnit, 3.0}}));
  const auto produce = [&](std::uint64_t id, std::uint32_t date, std::int64_t processing) {
    context.db->write([&] {
      ledger.record_in_transaction(operation(id, K::production, date,
                                             {{parts[0], 1, -5 * kUnit, std::nullopt},
                                              {parts[1], 1, -5 * kUnit, std::nullopt},
                                              {product, 2, 10 * kUnit, std::nullopt}}));
      store::record_processing_cost(context.db->sql(), {id, K::production}, processing);
    });
  };
  produce(920003, kJune10, 500);
  produce(920004, kJune10, 0);
  const json made = call("articoli_main_page::get_inventory_operation_details",
                         {key_json(920003, "Production")})["operation"];
  EXPECT_EQ(values_of(made["movements"][0]), (std::vector<std::int64_t>{-5 * kUnit, -500, -500}));
  EXPECT_EQ(values_of(made["movements"][2]), (std::vector<std::int64_t>{10 * kUnit, 2000, 2500}));
  EXPECT_EQ(number(made["material_value_1"]), 2000);
  EXPECT_EQ(number(made["processing_cost"]), 500);

  ledger.record(operation(920005, K::customer_shipment, kJune20, {{product, 2, -5 * kUnit, std::nullopt}}));
  const json shipped = call("articoli_main_page::get_inventory_operation_details",
                            {key_json(920005, "CustomerShipment")})["operation"]["movements"][0];
  // A quarter of 20 units worth 40 euro base and 45 processed.
  EXPECT_EQ(values_of(shipped), (std::vector<std::int64_t>{-5 * kUnit, -1000, -1125}));
  EXPECT_EQ(shipped["provenance"],
            (json{{"variant", "WeightedBasis"},
                  {"value", {{"quantity", 20 * kUnit}, {"value_1", 4000}, {"value_2", 4500}}}}));

  // Traced by lot, the same product leaves first in, first out: half the first production's lot.
  context.db->write([&] {
    SQLite::Statement rule(context.db->sql(),
                           "INSERT INTO stock_costing_rules (article_id, first_in_first_out) VALUES (?, 1)");
    rule.bind(1, static_cast<std::int64_t>(product));
    rule.exec();
  });
  const json traced = call("articoli_main_page::get_inventory_operation_details",
                           {key_json(920005, "CustomerShipment")})["operation"]["movements"][0];
  EXPECT_EQ(values_of(traced), (std::vector<std::int64_t>{-5 * kUnit, -1000, -1250}));
  EXPECT_EQ(lots_of(traced), (std::vector<std::vector<std::int64_t>>{{920003, 5 * kUnit, 1000, 1250}}));
}

TEST_F(StockMovements, DrawingBeyondALocationsStockFirstRecordsAnAdjustmentItCauses) {
  const std::uint32_t bought = unmoved_articles(*context.db, false, 1)[0];
  using K = store::OperationKind;
  ledger.record(operation(930001, K::supplier_receipt, kJune1, {{bought, 1, 3 * kUnit, 2.0}}));
  const store::OperationKey shipment{930002, K::customer_shipment};
  ledger.record(operation(930002, K::customer_shipment, kJune10, {{bought, 1, -5 * kUnit, std::nullopt}}));
  EXPECT_EQ(ledger.quantity_at_location(bought, 1), 0);
  const auto caused = store::adjustments_caused_by(*context.db, shipment);
  ASSERT_EQ(caused.size(), 1u);
  const json adjustment = call("articoli_main_page::get_inventory_operation_details",
                               {key_json(caused[0].id, "AutomaticAdjustment")});
  EXPECT_EQ(number(adjustment["operation"]["movements"][0]["quantity"]), 2 * kUnit);
  EXPECT_EQ(adjustment["operation"]["movements"][0]["cause"], some(key_json(930002, "CustomerShipment")));
  EXPECT_EQ(adjustment["references"][0]["date"], kJune10);
  // The shipment draws on the receipt and then on the adjustment's lot, at the average it found.
  const json moved = call("articoli_main_page::get_inventory_operation_details",
                          {key_json(930002, "CustomerShipment")})["operation"]["movements"][0];
  EXPECT_EQ(values_of(moved), (std::vector<std::int64_t>{-5 * kUnit, -1000, -1000}));
  EXPECT_EQ(lots_of(moved).size(), 2u);

  ledger.remove(shipment);
  EXPECT_TRUE(store::adjustments_caused_by(*context.db, shipment).empty());
  EXPECT_FALSE(ledger.operation(caused[0]));
  EXPECT_EQ(ledger.quantity_at_location(bought, 1), 3 * kUnit);
}

// A balance is a 64-bit count: a receipt that would take the stock at its location, or over all
// locations, past it is refused whole instead of storing an approximate stock.
TEST_F(StockMovements, AReceiptBeyondTheLargestStockIsRefusedWithNothingWritten) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  // The fixture leaves 7 units at location 1 and 8 at location 2.
  ASSERT_EQ(ledger.quantity_at_location(article, 1), 7000);
  ASSERT_EQ(ledger.quantity_at(article), 15000);
  struct Case {
    const char* name;
    std::uint32_t location;
    std::int64_t quantity;
  };
  const std::vector<Case> cases = {
      {"past the location's stock", 1, kLargest},
      {"up to the location's largest, past the total", 1, kLargest - 7000},
      {"at a location without stock, past the total", 3, kLargest},
  };
  SQLite::Statement named(context.db->sql(), "SELECT code FROM articles WHERE id = ?");
  named.bind(1, article);
  ASSERT_TRUE(named.executeStep());
  const std::string code = named.getColumn(0).getString();
  const json before = contents();
  for (const Case& k : cases) {
    try {
      ledger.record(operation(940001, store::OperationKind::supplier_receipt, kJune20,
                              {{article, k.location, k.quantity, 2.0}}));
      ADD_FAILURE() << k.name << ": recorded";
    } catch (const store::Refusal& r) {
      EXPECT_EQ(r.message, "La giacenza di " + code + " supererebbe la quantità registrabile") << k.name;
    }
  }
  EXPECT_EQ(contents(), before);
  // Right up to the largest total is still stock.
  ledger.record(operation(940001, store::OperationKind::supplier_receipt, kJune20,
                          {{article, 3, kLargest - 15000, 2.0}}));
  EXPECT_EQ(ledger.quantity_at(article), kLargest);
  EXPECT_EQ(ledger.quantity_at_location(article, 3), kLargest - 15000);
}

// The oldest operation of a kind with a movement of the article described so.
std::uint64_t oldest_operation(store::Database& db, const char* description, store::OperationKind kind) {
  SQLite::Statement q(
      db.sql(),
      "SELECT m.operation_id FROM stock_movements m JOIN articles a ON a.id = m.article_id "
      "WHERE a.description = ? AND m.operation_kind = ? ORDER BY m.effective_at, m.id LIMIT 1");
  q.bind(1, description);
  q.bind(2, static_cast<int>(kind));
  if (!q.executeStep()) throw std::runtime_error(std::string("the demo moves no ") + description);
  return static_cast<std::uint64_t>(q.getColumn(0).getInt64());
}

// The demo's seed as the screens need it. The test command runs this case on its own before the others:
// it builds the seed that every other case copies.
class DemoSeed : public StockMovements {};

// The busy article's movements, and the chains "Calcolo costi" is walked through, each its articles'
// oldest operations.
TEST_F(DemoSeed, HoldsTheBusyArticleAndTheCostChainsTheTreeWalksBack) {
  const std::int64_t busy = context.data->document().at("stock_history").at("busy_movements");
  SQLite::Statement moved(
      context.db->sql(),
      "SELECT count(*) FROM stock_movements m JOIN articles a ON a.id = m.article_id WHERE "
      "a.description = 'Acqua depurata'");
  moved.executeStep();
  EXPECT_GE(moved.getColumn(0).getInt64(), busy);

  using K = store::OperationKind;
  const auto details = [&](const json& key) {
    return call("articoli_main_page::get_inventory_operation_details", {key})["operation"];
  };
  const json shipped =
      details(key_json(oldest_operation(*context.db, "Crema viso idratante 50 ml", K::customer_shipment),
                       "CustomerShipment"))["movements"][0];
  ASSERT_EQ(shipped["provenance"]["variant"], "Lots");
  const json made = shipped["provenance"]["value"][0]["source"];
  EXPECT_EQ(made["kind"], kind("Production"));
  // The lots the production drew its components from, by source.
  std::map<std::string, int> lots;
  const json production = details(made);
  for (const json& movement : production["movements"]) {
    if (number(movement["quantity"]) >= 0 || movement["provenance"]["variant"] != "Lots") continue;
    for (const json& lot : movement["provenance"]["value"])
      ++lots[lot["source"]["kind"]["variant"].get<std::string>() + ":" + lot["source"]["id"].dump()];
  }
  // The bulk's receipt by two lots of its own, the count of the other four components by one each.
  std::multiset<std::string> paths;
  for (const auto& [source, count] : lots)
    paths.insert(source.substr(0, source.find(':')) + " " + std::to_string(count));
  EXPECT_EQ(paths, (std::multiset<std::string>{"ManualAdjustment 4", "SupplierReceipt 2"}));

  int incoming = 0;
  int outgoing = 0;
  const json samples = details(
      key_json(oldest_operation(*context.db, "Campioncino crema viso 2 ml", K::production), "Production"));
  for (const json& movement : samples["movements"])
    ++(number(movement["quantity"]) >= 0 ? incoming : outgoing);
  EXPECT_EQ(incoming, 30);
  EXPECT_EQ(outgoing, 10);

  const json glycerin =
      details(key_json(oldest_operation(*context.db, "Glicerina vegetale", K::customer_shipment),
                       "CustomerShipment"))["movements"][0];
  EXPECT_EQ(glycerin["provenance"]["value"].size(), 300u);
}

// The seed's costs, as the movements, the inventory and "Calcolo costi" show them. These cases copy the
// seed that the case above built.
class DemoCosts : public StockMovements {};

// What each production of the demo made and drew: for every production, its products' quantity and values,
// what it drew (components and their values) and its processing cost.
struct MadeAndDrawn {
  std::uint64_t production = 0;
  std::int64_t made = 0, value_1 = 0, value_2 = 0, least_value_1 = 0;
  std::int64_t components = 0, drawn_1 = 0, drawn_2 = 0, processing = 0;
};

std::vector<MadeAndDrawn> productions(store::Database& db) {
  SQLite::Statement q(
      db.sql(),
      "SELECT m.operation_id, sum(max(m.quantity, 0)), sum(CASE WHEN m.quantity > 0 THEN v.value_1 ELSE 0 "
      "END), sum(CASE WHEN m.quantity > 0 THEN v.value_2 ELSE 0 END), coalesce(min(CASE WHEN m.quantity > 0 "
      "THEN v.value_1 END), 0), sum(m.quantity < 0), -sum(CASE WHEN m.quantity < 0 THEN v.value_1 ELSE 0 "
      "END), -sum(CASE WHEN m.quantity < 0 THEN v.value_2 ELSE 0 END), coalesce((SELECT c.cost FROM "
      "stock_processing_costs c WHERE c.kind = 4 AND c.id = m.operation_id), 0) FROM stock_movements m JOIN "
      "stock_movement_values v ON v.movement_id = m.id WHERE m.operation_kind = 4 GROUP BY m.operation_id "
      "ORDER BY m.operation_id");
  std::vector<MadeAndDrawn> out;
  while (q.executeStep()) {
    MadeAndDrawn p;
    p.production = static_cast<std::uint64_t>(q.getColumn(0).getInt64());
    p.made = q.getColumn(1).getInt64();
    p.value_1 = q.getColumn(2).getInt64();
    p.value_2 = q.getColumn(3).getInt64();
    p.least_value_1 = q.getColumn(4).getInt64();
    p.components = q.getColumn(5).getInt64();
    p.drawn_1 = q.getColumn(6).getInt64();
    p.drawn_2 = q.getColumn(7).getInt64();
    p.processing = q.getColumn(8).getInt64();
    out.push_back(p);
  }
  return out;
}

// A production that makes something without drawing components, or makes it worth nothing while what it
// drew is worth something, values its product at 0 and drags its article's cost towards 0 from there on.
TEST_F(DemoCosts, EveryProductionMakesItsProductsOfWhatItDrewAtTheirValues) {
  store::bring_costs_up_to_date(*context.db);
  std::size_t making = 0;
  for (const MadeAndDrawn& p : productions(*context.db)) {
    if (p.made == 0) continue;
    ++making;
    SCOPED_TRACE("production " + std::to_string(p.production));
    EXPECT_GT(p.components, 0);
    EXPECT_EQ(p.value_1, p.drawn_1);
    EXPECT_EQ(p.value_2, p.drawn_2 + p.processing);
    if (p.drawn_1 > 0) {
      EXPECT_GT(p.least_value_1, 0);
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(making, 1000u);
}

// The busy article is made from its bill as a completed production uses one: each line for the quantity
// made, rounded, at the same location.
TEST_F(DemoCosts, TheBusyArticleIsMadeFromItsBill) {
  const auto water = static_cast<std::uint32_t>(
      context.db->sql()
          .execAndGet("SELECT id FROM articles WHERE description = 'Acqua depurata'")
          .getInt64());
  const std::vector<store::Bom> bills = store::ArticleStore(*context.db).bills(water);
  ASSERT_FALSE(bills.empty());
  SQLite::Statement q(
      context.db->sql(),
      "SELECT operation_id, article_id, location_id, quantity FROM stock_movements WHERE "
      "operation_kind = 4 AND operation_id IN (SELECT operation_id FROM stock_movements WHERE "
      "operation_kind = 4 AND article_id = ? AND quantity > 0) ORDER BY operation_id, id");
  q.bind(1, static_cast<std::int64_t>(water));
  std::map<std::uint64_t, std::vector<store::Movement>> made;
  while (q.executeStep()) {
    made[static_cast<std::uint64_t>(q.getColumn(0).getInt64())].push_back(
        {static_cast<std::uint32_t>(q.getColumn(1).getInt64()),
         static_cast<std::uint32_t>(q.getColumn(2).getInt64()), q.getColumn(3).getInt64(), std::nullopt});
  }
  ASSERT_GT(made.size(), 1000u);
  const auto text = [](const std::vector<store::Movement>& movements) {
    std::string out;
    for (const store::Movement& m : movements)
      out += std::to_string(m.article_id) + "@" + std::to_string(m.location_id) + " " +
             std::to_string(m.quantity) + "; ";
    return out;
  };
  for (const auto& [production, movements] : made) {
    const store::Movement& product = movements.front();
    std::vector<store::Movement> expected{product};
    for (const store::BomLine& line : bills.front().lines) {
      expected.push_back({line.article_id, product.location_id,
                          -((line.quantity * product.quantity + kUnit / 2) / kUnit), std::nullopt});
    }
    ASSERT_EQ(text(movements), text(expected)) << "production " << production;
  }
}

// How many rows a query of offending ids (its column `id`) gives, with the first of them ("" when none).
std::string offenders(store::Database& db, const std::string& ids) {
  SQLite::Statement q(db.sql(), "SELECT count(*), min(id) FROM (" + ids + ")");
  q.executeStep();
  if (q.getColumn(0).getInt64() == 0) return "";
  return std::to_string(q.getColumn(0).getInt64()) + ", the first " +
         std::to_string(q.getColumn(1).getInt64());
}

// What the productions draw was at their location already: none takes a component's stock there below
// zero, so none needed an automatic adjustment.
TEST_F(DemoCosts, NoProductionDrawsAComponentBeyondItsStock) {
  EXPECT_EQ(
      offenders(
          *context.db,
          "SELECT operation_id AS id FROM (SELECT operation_kind, operation_id, quantity, sum(quantity) OVER "
          "(PARTITION BY article_id, location_id ORDER BY effective_at, id) AS after FROM "
          "stock_movements) WHERE operation_kind = 4 AND quantity < 0 AND after < 0"),
      "");
  EXPECT_EQ(context.db->sql()
                .execAndGet("SELECT count(*) FROM stock_operation_causes WHERE cause_kind = 4")
                .getInt64(),
            0);
}

// Every movement that moves stock carries a value, so no screen shows one at € 0. The ledger counts cents
// and a receipt names its price in cents, so an article of less than a cent a unit is left out.
TEST_F(DemoCosts, NoMovementThatMovesStockIsWorthNothing) {
  store::bring_costs_up_to_date(*context.db);
  EXPECT_EQ(
      offenders(*context.db,
                "SELECT m.id FROM stock_movements m JOIN articles a ON a.id = m.article_id LEFT JOIN "
                "stock_movement_values v ON v.movement_id = m.id WHERE m.quantity <> 0 AND a.unit_cost >= "
                "0.01 AND (v.movement_id IS NULL OR v.value_1 = 0 OR v.value_2 = 0)"),
      "");
}

}  // namespace
}  // namespace peer::service::lookup_tests
