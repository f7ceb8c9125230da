#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "areas/articles/adjustments.h"
#include "lookups_fixture.h"
#include "store/stock_adjustments.h"
#include "store/stock_ledger.h"
#include "store/users.h"

// A stock count sent as the windows send it, over the demo store: what it sets, what it keeps beside the
// adjustments, and the refusals that leave the store as it was.
namespace peer::service::lookup_tests {
namespace {

constexpr const char* kPath = "articoli_rettifica::rettifica_massiva_articoli";
// 1 March 2026, before the peer's clock in any run and after the demo's opening count.
constexpr std::uint32_t kMarch1 = 2026 << 9 | 3 << 5 | 1;
constexpr std::uint32_t kLastDay = 9999 << 9 | 12 << 5 | 31;

json count_of(std::uint32_t article, const std::vector<std::pair<std::uint32_t, std::int64_t>>& counts) {
  json quantities = json::array();
  for (const auto& [location, quantity] : counts)
    quantities.push_back({{"location_id", location}, {"quantity", quantity}});
  return {{"article_id", article}, {"quantities", quantities}};
}

class StockCounts : public Lookups {
 protected:
  StockCounts() {
    areas::add_article_adjustment_handlers(handlers);
    // Two articles with no movements, so their stock is what the test records.
    SQLite::Statement q(
        context.db->sql(),
        "SELECT a.id, a.code FROM articles a WHERE NOT EXISTS (SELECT 1 FROM stock_movements m "
        "WHERE m.article_id = a.id) ORDER BY a.id LIMIT 2");
    while (q.executeStep()) {
      articles.push_back(static_cast<std::uint32_t>(q.getColumn(0).getInt64()));
      codes.push_back(q.getColumn(1).getString());
    }
    if (articles.size() != 2) throw std::runtime_error("the demo has too few articles without movements");
    // 10 at location 1 and 4 at location 2 since February.
    ledger.record({{910001, store::OperationKind::manual_adjustment},
                   store::epoch_ms_of(2026 << 9 | 2 << 5 | 1),
                   "",
                   std::nullopt,
                   std::nullopt,
                   std::nullopt,
                   "",
                   {{articles[0], 1, 10000, std::nullopt}, {articles[0], 2, 4000, std::nullopt}}});
  }

  // At the end of a date, by default the last day a packed date can name.
  std::map<std::uint32_t, std::int64_t> stock(std::uint32_t article, std::uint32_t date = kLastDay) const {
    return ledger.quantities_by_location_at(article, date);
  }

  store::StockLedger ledger{*context.db};
  std::vector<std::uint32_t> articles;
  std::vector<std::string> codes;
};

TEST_F(StockCounts, EachCountedArticleEndsTheDayAtItsCountWithLeftOutLocationsAtZero) {
  // Stock recorded after the counted day does not change what the count finds.
  ledger.record({{910002, store::OperationKind::manual_adjustment},
                 store::epoch_ms_of(2026 << 9 | 3 << 5 | 5),
                 "",
                 std::nullopt,
                 std::nullopt,
                 std::nullopt,
                 "",
                 {{articles[0], 3, 2000, std::nullopt}}});
  published.clear();
  call(kPath,
       {json::array({count_of(articles[0], {{1, 7000}, {5, 1500}}), count_of(articles[1], {})}), kMarch1});

  EXPECT_EQ(stock(articles[0], kMarch1), (std::map<std::uint32_t, std::int64_t>{{1, 7000}, {5, 1500}}));
  EXPECT_EQ(stock(articles[0]), (std::map<std::uint32_t, std::int64_t>{{1, 7000}, {3, 2000}, {5, 1500}}));
  // An all-zero count of an article without stock needs no adjustment.
  EXPECT_TRUE(stock(articles[1]).empty());

  SQLite::Statement op(context.db->sql(),
                       "SELECT id, notes, effective_at FROM stock_operations WHERE kind = ? AND id NOT IN "
                       "(910001, 910002) AND id IN (SELECT operation_id FROM stock_movements WHERE "
                       "article_id IN (?, ?))");
  op.bind(1, static_cast<int>(store::OperationKind::manual_adjustment));
  op.bind(2, static_cast<std::int64_t>(articles[0]));
  op.bind(3, static_cast<std::int64_t>(articles[1]));
  ASSERT_TRUE(op.executeStep());
  const auto id = static_cast<std::uint64_t>(op.getColumn(0).getInt64());
  const std::string name = store::users::profile(*context.db, user.id).nominativo;
  EXPECT_EQ(op.getColumn(1).getString(), "Registrata da: " + (name.empty() ? user.username : name));
  EXPECT_EQ(op.getColumn(2).getInt64(), store::epoch_ms_of(kMarch1) + 86'400'000 - 1);
  EXPECT_FALSE(op.executeStep()) << "one adjustment only";

  // The counts as sent, with the names the locations had.
  const auto kept = store::StockAdjustments(*context.db).stocktake_locations(id);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].name, "Magazzino centrale");
  EXPECT_EQ(kept[0].quantity, 7000);
  EXPECT_EQ(kept[1].name, "Quarantena");

  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["domains"], json({"articoli", "giacenze"}));
  EXPECT_EQ(published[0]["actor_user_id"], user.id);
}

// Either stock-count flag lets a count through, as the store holds the user's flags at the call: the
// session's user logged in holding every flag.
TEST_F(StockCounts, ACountNeedsAStockCountFlagTheStoreHoldsAtTheCall) {
  const json count = json::array({count_of(articles[0], {{1, 7000}})});
  struct Case {
    const char* flag;
    bool recorded;
  };
  const Case cases[] = {
      {"articoli.LIST", false}, {"articoli.RETTIFICA", true}, {"articoli.RETTIFICA_MASSIVA", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    ::peer::testing::set_stored_flags(context, user.id, {c.flag});
    published.clear();
    const Outcome o = run(kPath, {count, kMarch1});
    if (!c.recorded) {
      EXPECT_EQ(o.type, Outcome::Type::error);
      EXPECT_EQ(o.message, "Operazione non consentita: manca il permesso articoli.RETTIFICA_MASSIVA");
      EXPECT_EQ(stock(articles[0], kMarch1), (std::map<std::uint32_t, std::int64_t>{{1, 10000}, {2, 4000}}));
      EXPECT_TRUE(published.empty());
      continue;
    }
    EXPECT_EQ(o.type, Outcome::Type::value) << o.message;
    EXPECT_EQ(stock(articles[0], kMarch1), (std::map<std::uint32_t, std::int64_t>{{1, 7000}}));
    EXPECT_EQ(published.size(), 1u);
  }
}

TEST_F(StockCounts, ARefusalNamesTheFirstFaultAndWritesNothing) {
  const std::uint32_t a = articles[0];
  const std::uint32_t b = articles[1];
  const std::uint32_t tomorrow = store::packed_date_of(context.now_ms() + 86'400'000);
  struct Case {
    json adjustments;
    std::uint32_t date;
    std::string message;
  };
  // A good article first: a fault further down the list still leaves it untouched.
  const json good = count_of(b, {{1, 3000}});
  const std::vector<Case> cases = {
      {json::array(), kMarch1, "La rettifica non contiene articoli"},
      {json::array({good, count_of(999999, {})}), kMarch1, "Articolo 999999 non trovato"},
      {json::array({good, count_of(a, {}), count_of(a, {{1, 1}})}), kMarch1,
       "L'articolo " + codes[0] + " compare due volte"},
      {json::array({good, count_of(a, {{99, 1000}})}), kMarch1, "Ubicazione 99 non trovata"},
      {json::array({good, count_of(a, {{6, -1}})}), kMarch1,
       "Quantità negativa per " + codes[0] + " in Reparto confezionamento"},
      {json::array({good, count_of(a, {{2, 1}, {2, 2}})}), kMarch1,
       "L'ubicazione Reparto produzione compare due volte per " + codes[0]},
      {json::array({good}), tomorrow, "La data della rettifica non può essere successiva a oggi"},
      {json::array({good}), 2026 << 9 | 2 << 5 | 30, "La data della rettifica non è valida"},
  };
  const json before = contents();
  published.clear();
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(kPath, {c.adjustments, c.date}), c.message);
    EXPECT_EQ(contents(), before) << c.message;
  }
  EXPECT_TRUE(published.empty());
}

// The adjustment is the count less the stock the day closed with: one that does not fit in 64 bits (a
// location short that day) refuses the count instead of recording a movement of another size.
TEST_F(StockCounts, ACountWhoseAdjustmentPassesTheLargestQuantityIsRefused) {
  const std::uint32_t a = articles[0];
  // Location 6 was 1 short on 1 March, and holds 1 now.
  for (const auto& [id, date, quantity] :
       {std::tuple{910002U, 2026U << 9 | 2 << 5 | 15, std::int64_t{-1000}},
        std::tuple{910003U, 2026U << 9 | 3 << 5 | 10, std::int64_t{2000}}}) {
    ledger.record({{id, store::OperationKind::automatic_adjustment},
                   store::epoch_ms_of(date),
                   "",
                   std::nullopt,
                   std::nullopt,
                   std::nullopt,
                   "",
                   {{a, 6, quantity, std::nullopt}}});
  }
  ASSERT_EQ(stock(a, kMarch1).at(6), -1000);
  const json before = contents();
  EXPECT_EQ(refusal(kPath, {json::array({count_of(
                                a, {{1, 10000}, {2, 4000}, {6, std::numeric_limits<std::int64_t>::max()}})}),
                            kMarch1}),
            "La rettifica di " + codes[0] + " in Reparto confezionamento supera la quantità registrabile");
  EXPECT_EQ(contents(), before);
}

TEST_F(StockCounts, AFailedWriteRollsBackTheArticlesAlreadyAdjusted) {
  // The counts of the second article cannot be kept, after the first article's adjustment is written.
  context.db->sql().exec(
      "CREATE TEMP TRIGGER refuse_second BEFORE INSERT ON stock_adjustment_counts WHEN NEW.location_id = 2 "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  const json before = contents();
  const std::string message = refusal(
      kPath,
      {json::array({count_of(articles[0], {{1, 1000}}), count_of(articles[1], {{2, 5000}})}), kMarch1});
  EXPECT_NE(message.find("disk full"), std::string::npos) << message;
  EXPECT_EQ(contents(), before);
  EXPECT_EQ(stock(articles[0]), (std::map<std::uint32_t, std::int64_t>{{1, 10000}, {2, 4000}}));
}

TEST_F(StockCounts, ACountOfAHundredThousandArticlesIsOneTransaction) {
  constexpr std::int64_t kArticles = 100'000;
  // The demo's articles and as many more as make a hundred thousand, each with a code of its own.
  context.db->sql().exec(
      "WITH RECURSIVE n(i) AS (SELECT (SELECT count(*) FROM articles) UNION ALL SELECT i + 1 FROM n "
      "WHERE i + 1 < " +
      std::to_string(kArticles) +
      ") INSERT INTO articles (code, description, unit_of_measure_id, classification_id) SELECT "
      "'CNT' || printf('%06d', i), 'Articolo contato ' || i, (SELECT unit_of_measure_id FROM articles "
      "LIMIT 1), (SELECT classification_id FROM articles LIMIT 1) FROM n");
  std::vector<std::uint32_t> all;
  SQLite::Statement ids(context.db->sql(), "SELECT id FROM articles ORDER BY id");
  while (ids.executeStep()) all.push_back(static_cast<std::uint32_t>(ids.getColumn(0).getInt64()));
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kArticles));
  // Every article counted at a quantity no stock of the demo has, so each needs an adjustment.
  json adjustments = json::array();
  for (const std::uint32_t id : all) adjustments.push_back(count_of(id, {{4, 123'457}}));
  const auto operations = [&] {
    SQLite::Statement q(context.db->sql(), "SELECT count(*) FROM stock_operations WHERE notes LIKE ?");
    q.bind(1, store::adjustment_notes("") + "%");
    q.executeStep();
    return q.getColumn(0).getInt64();
  };
  const std::int64_t before = operations();

  // The last article's counts cannot be kept: the 99,999 adjustments written before it are undone.
  context.db->sql().exec(
      "CREATE TEMP TRIGGER refuse_last BEFORE INSERT ON stock_adjustment_counts WHEN EXISTS (SELECT 1 "
      "FROM stock_movements WHERE operation_kind = 2 AND operation_id = NEW.operation_id AND article_id "
      "= " +
      std::to_string(all.back()) + ") BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  published.clear();
  EXPECT_NE(refusal(kPath, {adjustments, kMarch1}).find("disk full"), std::string::npos);
  EXPECT_EQ(operations(), before);
  EXPECT_EQ(stock(all.back()).count(4), 0u);
  EXPECT_TRUE(published.empty());

  context.db->sql().exec("DROP TRIGGER refuse_last");
  call(kPath, {adjustments, kMarch1});
  EXPECT_EQ(operations(), before + kArticles);
  for (const std::uint32_t id : {all.front(), all[kArticles / 2], all.back()})
    EXPECT_EQ(stock(id, kMarch1), (std::map<std::uint32_t, std::int64_t>{{4, 123'457}})) << id;
  EXPECT_EQ(published.size(), 1u);
}

}  // namespace
}  // namespace peer::service::lookup_tests
