#include <gtest/gtest.h>

#include <string>

#include "areas/articles/stock_movements.h"
#include "lookups_fixture.h"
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
    ledger.record({{900003, store::OperationKind::location_transfer},
                   store::epoch_ms_of(kJune20),
                   "",
                   std::nullopt,
                   std::nullopt,
                   std::nullopt,
                   "",
                   {{article, 1, -3000, std::nullopt}, {article, 2, 3000, std::nullopt}}});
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
  EXPECT_NEAR(june10[0]["raw_material_total_cost"].get<double>(), 10.0 + 10 * cost, 1e-9);
  // Before the first movement there is nothing to value.
  EXPECT_TRUE(at(2026 << 9 | 5 << 5 | 31).empty());
  EXPECT_EQ(refusal("statistiche_inventario::get", {options(), 0, none(), none()}), "Data non valida");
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

}  // namespace
}  // namespace peer::service::lookup_tests
