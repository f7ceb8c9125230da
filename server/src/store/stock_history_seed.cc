#include "store/stock_history_seed.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "store/database.h"
#include "store/ids.h"
#include "store/stock_ledger.h"

namespace peer::store {

namespace {

using nlohmann::json;
using SQLite::Statement;

constexpr std::int64_t kMinuteMs = 60000;
constexpr std::int64_t kDayMs = 86400000;
// Manual adjustments are numbered past 32 bits, so that both halves of their ids are used.
constexpr std::uint64_t kManualIdBase = std::uint64_t{1} << 32;
// Receipts follow the articles' seed's own.
constexpr std::uint64_t kReceiptIdBase = 1000000;
// Productions are made in the production department, and what they use is delivered there.
constexpr std::uint32_t kProductionLocation = 2;

// What the busy article is made of: the plant purifies it from a water it buys.
struct Recipe {
  std::string bill;            // the bill's description
  std::string component_from;  // the component: the first article so described that a supplier delivers
  std::int64_t per_unit = 0;   // of the component per unit of the article, in the quantity scale
  double processing_cost = 0;  // euro per unit of the article made
};

struct Settings {
  std::uint64_t seed = 1;
  std::int64_t start_ms = 0;
  std::int64_t days = 730;
  std::int64_t unit = 1000;  // one unit of the quantity scale
  std::string busy_source;   // the description the busy article is picked by
  std::string busy_description;
  std::int64_t busy_movements = 0;
  std::optional<Recipe> busy_recipe;
  std::int64_t articles = 0;
  std::int64_t movements_per_article = 0;
  std::string adjustment_notes;
};

std::string text_of(const json& section, const char* key) {
  const auto it = section.find(key);
  if (it == section.end() || !it->is_string())
    throw StoreError{std::string("stock_history: \"") + key + "\" must be a text"};
  return it->get<std::string>();
}

std::int64_t number_of(const json& section, const char* key) {
  const auto it = section.find(key);
  if (it == section.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0)
    throw StoreError{std::string("stock_history: \"") + key + "\" must be a whole number, not negative"};
  return it->get<std::int64_t>();
}

Recipe recipe_of(const json& section) {
  if (!section.is_object()) throw StoreError{"stock_history: \"busy_article_made_from\" must be an object"};
  Recipe r;
  r.bill = text_of(section, "bill");
  r.component_from = text_of(section, "component");
  r.per_unit = number_of(section, "per_unit");
  if (r.per_unit == 0) throw StoreError{"stock_history: \"per_unit\" must be at least 1"};
  const auto cost = section.find("processing_cost");
  if (cost == section.end() || !cost->is_number() || cost->get<double>() < 0)
    throw StoreError{"stock_history: \"processing_cost\" must be a number, not negative"};
  r.processing_cost = cost->get<double>();
  return r;
}

Settings settings_of(const json& section, const json& document) {
  if (!section.is_object()) throw StoreError{"stock_history must be an object"};
  Settings s;
  s.seed = static_cast<std::uint64_t>(number_of(section, "seed"));
  s.start_ms = number_of(section, "start_ms");
  s.days = number_of(section, "days");
  if (s.days == 0) throw StoreError{"stock_history: \"days\" must be at least 1"};
  s.busy_source = text_of(section, "busy_article_from");
  s.busy_description = text_of(section, "busy_article");
  s.busy_movements = number_of(section, "busy_movements");
  if (const auto made = section.find("busy_article_made_from"); made != section.end())
    s.busy_recipe = recipe_of(*made);
  s.articles = number_of(section, "articles");
  s.movements_per_article = number_of(section, "movements_per_article");
  s.adjustment_notes = text_of(section, "adjustment_notes");
  int scale = document.value("quantity_scale", 3);
  s.unit = 1;
  while (scale-- > 0) s.unit *= 10;
  return s;
}

// An article as the history moves it: the bill it is produced by, when it has one.
struct HistoryArticle {
  std::uint32_t id = 0;
  double unit_cost = 0;
  struct Line {
    std::uint32_t component = 0;
    std::int64_t quantity = 0;  // per unit of the article
  };
  std::vector<Line> bill;
  double processing_cost = 0;  // euro per unit made
};

// The lines of the article's first bill, none when it is not made.
std::vector<HistoryArticle::Line> first_bill(SQLite::Database& db, std::uint32_t article_id) {
  Statement q(db,
              "SELECT l.component_id, l.quantity FROM article_bom_lines l WHERE l.bom_id = (SELECT id FROM "
              "article_boms WHERE article_id = ? ORDER BY position, id LIMIT 1) ORDER BY l.position");
  ids::bind(q, 1, article_id);
  std::vector<HistoryArticle::Line> out;
  while (q.executeStep()) out.push_back({ids::of(q.getColumn(0)), q.getColumn(1).getInt64()});
  return out;
}

// The busy article is the plant's own purified water: the data set names what it is made of, and the
// seed gives it that bill (it runs on the seed's connection, before a store exists, as the production
// seed's long bill does). Without a supplier of the component the article stays bought only.
void give_bill(SQLite::Database& db, HistoryArticle& article, const Recipe& recipe) {
  Statement component(
      db,
      "SELECT a.id, a.unit_of_measure_id FROM articles a WHERE a.description LIKE ? || '%' AND a.id <> ? "
      "AND EXISTS (SELECT 1 FROM article_suppliers s WHERE s.article_id = a.id) ORDER BY a.id LIMIT 1");
  component.bind(1, recipe.component_from);
  ids::bind(component, 2, article.id);
  if (!component.executeStep()) return;
  const std::uint32_t component_id = ids::of(component.getColumn(0));
  Statement bill(db,
                 "INSERT INTO article_boms (article_id, position, description) VALUES (?, (SELECT "
                 "coalesce(max(position) + 1, 0) FROM article_boms WHERE article_id = ?1), ?)");
  ids::bind(bill, 1, article.id);
  bill.bind(2, recipe.bill);
  bill.exec();
  Statement line(db,
                 "INSERT INTO article_bom_lines (bom_id, position, component_id, unit_of_measure_id, "
                 "quantity) VALUES (?, 0, ?, ?, ?)");
  line.bind(1, db.getLastInsertRowid());
  ids::bind(line, 2, component_id);
  line.bind(3, component.getColumn(1).getInt64());
  line.bind(4, recipe.per_unit);
  line.exec();
  // Made or bought, it leaves by lot as a bought article does, so its shipments name the receipts and
  // productions they drew on.
  Statement lots(db,
                 "INSERT OR REPLACE INTO stock_costing_rules (article_id, first_in_first_out) VALUES (?, 1)");
  ids::bind(lots, 1, article.id);
  lots.exec();
  article.processing_cost = recipe.processing_cost;
}

// Records the history through the ledger's writer. Every sequence enters and leaves stock by the same
// quantities at every location, and what the productions use is delivered to the production department
// just before, by as much as they use, so no balance changes.
class HistoryWriter {
 public:
  HistoryWriter(SQLite::Database& db, const Settings& settings)
      : db_(db), settings_(settings), random_(settings.seed), writer_(db) {}

  // `count` movements of one article, spread evenly over the history, four to a sequence.
  void write(const HistoryArticle& article, std::int64_t count) {
    const std::int64_t sequences = count / 4;
    if (sequences == 0) return;
    const std::uint32_t id = article.id;
    const std::int64_t span = settings_.days * kDayMs;
    for (std::int64_t k = 0; k < sequences; ++k) {
      at_ = settings_.start_ms + span * k / sequences;
      const std::int64_t q = settings_.unit * static_cast<std::int64_t>(1 + random_() % 40);
      const double cost = article.unit_cost * (0.9 + static_cast<double>(random_() % 200) / 1000.0);
      switch (k % 4) {
        case 0: {  // received and shipped; counted in and out where no location is kept
          single(OperationKind::supplier_receipt, id, 1, q, cost, true);
          single(OperationKind::customer_shipment, id, 1, -q, std::nullopt, true);
          single(OperationKind::manual_adjustment, id, 0, q, std::nullopt, false);
          single(OperationKind::manual_adjustment, id, 0, -q, std::nullopt, false);
          break;
        }
        case 1: {  // made from its bill and used by a production, then a shipment beyond the stock
          if (article.bill.empty()) {
            // A bought article is taken to the production department and back, unused.
            transfer(id, 1, kProductionLocation, q);
            transfer(id, kProductionLocation, 1, q);
          } else {
            produce(article, q);
            // What it goes into is left out: the bill that uses it makes a bulk mostly of other
            // materials, which no shipment of the demo takes away, so this records only what it draws.
            single(OperationKind::production, id, kProductionLocation, -q, std::nullopt, true);
          }
          const OperationKey adjustment =
              single(OperationKind::automatic_adjustment, id, 1, q, std::nullopt, false);
          const OperationKey shipment =
              single(OperationKind::customer_shipment, id, 1, -q, std::nullopt, true);
          record_operation_cause(db_, adjustment, shipment);
          break;
        }
        case 2: {  // moved to the second location and back
          transfer(id, 1, 2, q);
          transfer(id, 2, 1, q);
          break;
        }
        default: {  // a receipt counted down, and a receipt without document shipped
          // Every receipt is at a location: a receipt is a document whose location can be saved again.
          single(OperationKind::supplier_receipt, id, 1, q, cost, true);
          single(OperationKind::manual_adjustment, id, 1, -q, std::nullopt, false);
          single(OperationKind::supplier_receipt, id, 1, q, cost, false);
          single(OperationKind::customer_shipment, id, 1, -q, std::nullopt, true);
          break;
        }
      }
    }
  }

  // The deliveries of what the productions used: one receipt a month of each component at the
  // production department, just before the month's first production that uses it, of all the month's
  // productions use. Numbered after every other receipt of the history, whose ids the orders keep.
  void deliver_components() {
    Statement unit_cost(db_, "SELECT unit_cost FROM articles WHERE id = ?");
    for (const auto& [key, need] : needs_) {
      const std::uint32_t component = key.second;
      unit_cost.reset();
      ids::bind(unit_cost, 1, component);
      const double cost = unit_cost.executeStep() ? unit_cost.getColumn(0).getDouble() : 0.0;
      Operation receipt = operation_at(OperationKind::supplier_receipt, need.first_at - kMinuteMs / 2, true);
      receipt.movements.push_back(
          {component, kProductionLocation, need.quantity,
           std::round(cost * (0.9 + static_cast<double>(random_() % 200) / 1000.0) * 100.0) / 100.0});
      writer_.record(receipt);
    }
  }

 private:
  OperationKey next_key(OperationKind kind) {
    const auto k = static_cast<std::size_t>(kind);
    std::uint64_t base = 0;
    if (kind == OperationKind::manual_adjustment) base = kManualIdBase;
    if (kind == OperationKind::supplier_receipt) base = kReceiptIdBase;
    return {base + ++next_[k], kind};
  }

  // A new operation at `at_ms`, with the document the demo names it by when it has one.
  Operation operation_at(OperationKind kind, std::int64_t at_ms, bool with_document) {
    Operation op;
    op.key = next_key(kind);
    op.effective_at_ms = at_ms;
    if (kind == OperationKind::manual_adjustment) op.notes = settings_.adjustment_notes;
    if (with_document) op.target_id = static_cast<std::uint32_t>(op.key.id % 100000 + 1);
    return op;
  }

  // The next operation of the sequence, a minute after the one before.
  Operation next_operation(OperationKind kind, bool with_document) {
    at_ += kMinuteMs;
    return operation_at(kind, at_, with_document);
  }

  OperationKey single(OperationKind kind, std::uint32_t article_id, std::uint32_t location_id,
                      std::int64_t quantity, std::optional<double> unit_cost, bool with_document) {
    Operation op = next_operation(kind, with_document);
    op.movements.push_back({article_id, location_id, quantity, unit_cost});
    writer_.record(op);
    return op.key;
  }

  void transfer(std::uint32_t article_id, std::uint32_t from, std::uint32_t to, std::int64_t quantity) {
    Operation op = next_operation(OperationKind::location_transfer, false);
    op.movements.push_back({article_id, from, -quantity, std::nullopt});
    op.movements.push_back({article_id, to, quantity, std::nullopt});
    writer_.record(op);
  }

  // `quantity` of the article made at the production department from its bill, as a completed
  // production consumes it (each line for the made quantity, rounded), with its processing cost.
  void produce(const HistoryArticle& article, std::int64_t quantity) {
    Operation op = next_operation(OperationKind::production, true);
    op.movements.push_back({article.id, kProductionLocation, quantity, std::nullopt});
    const auto [year, month] = month_of(op.effective_at_ms);
    for (const HistoryArticle::Line& line : article.bill) {
      const std::int64_t used = (line.quantity * quantity + settings_.unit / 2) / settings_.unit;
      if (used == 0) continue;
      op.movements.push_back({line.component, kProductionLocation, -used, std::nullopt});
      Need& need = needs_[{year << 4 | month, line.component}];
      if (need.quantity == 0) need.first_at = op.effective_at_ms;
      need.quantity += used;
    }
    writer_.record(op);
    const auto cents = std::llround(article.processing_cost * 100.0 * static_cast<double>(quantity) /
                                    static_cast<double>(settings_.unit));
    if (cents > 0) record_processing_cost(db_, op.key, cents);
  }

  static std::pair<std::uint32_t, std::uint32_t> month_of(std::int64_t at_ms) {
    const std::uint32_t date = packed_date_of(at_ms);
    return {date >> 9, (date >> 5) & 15u};
  }

  // What the productions of one month use of one component.
  struct Need {
    std::int64_t first_at = 0;
    std::int64_t quantity = 0;
  };

  SQLite::Database& db_;
  const Settings& settings_;
  std::mt19937_64 random_;
  LedgerWriter writer_;
  std::int64_t at_ = 0;
  std::uint64_t next_[7] = {};
  std::map<std::pair<std::uint32_t, std::uint32_t>, Need> needs_;  // {year << 4 | month, component}
};

}  // namespace

void seed_stock_history(SQLite::Database& db, const json& document) {
  std::int64_t units = 1;
  for (int scale = document.value("quantity_scale", 3); scale > 0; --scale) units *= 10;
  Statement scale(db, "UPDATE stock_valuation_state SET units = ? WHERE id = 1");
  scale.bind(1, units);
  scale.exec();
  const auto section = document.find("stock_history");
  if (section == document.end()) {
    bring_costs_up_to_date(db);
    return;
  }
  const Settings settings = settings_of(*section, document);
  HistoryWriter writer(db, settings);
  // The busy article: the first of its family with stock, renamed so that it is easy to find.
  Statement busy(db,
                 "SELECT a.id, a.unit_cost FROM articles a JOIN stock_totals t ON t.article_id = a.id WHERE "
                 "a.description LIKE ? || '%' AND t.quantity > 0 ORDER BY a.id LIMIT 1");
  busy.bind(1, settings.busy_source);
  std::uint32_t busy_id = 0;
  if (busy.executeStep()) {
    HistoryArticle article{ids::of(busy.getColumn(0)), busy.getColumn(1).getDouble(), {}, 0};
    busy_id = article.id;
    Statement rename(db, "UPDATE articles SET description = ? WHERE id = ?");
    rename.bind(1, settings.busy_description);
    ids::bind(rename, 2, article.id);
    rename.exec();
    if (settings.busy_recipe && first_bill(db, article.id).empty())
      give_bill(db, article, *settings.busy_recipe);
    article.bill = first_bill(db, article.id);
    writer.write(article, settings.busy_movements);
  }
  // A few articles with stock and nothing but the opening count, each with a shorter history.
  Statement some(db,
                 "SELECT a.id, a.unit_cost FROM articles a JOIN stock_totals t ON t.article_id = a.id WHERE "
                 "t.quantity > 0 AND a.id <> ? AND NOT EXISTS (SELECT 1 FROM stock_movements m WHERE "
                 "m.article_id = a.id AND m.operation_kind <> 2) ORDER BY a.id LIMIT ?");
  ids::bind(some, 1, busy_id);
  some.bind(2, settings.articles);
  std::vector<HistoryArticle> articles;
  while (some.executeStep())
    articles.push_back({ids::of(some.getColumn(0)), some.getColumn(1).getDouble(), {}, 0});
  some.reset();
  for (HistoryArticle& article : articles) {
    article.bill = first_bill(db, article.id);
    writer.write(article, settings.movements_per_article);
  }
  writer.deliver_components();
  // What each generated manual adjustment found at its location: the stock there right after it.
  db.exec(
      "INSERT INTO stock_stocktake_counts (kind, id, location_id, quantity) SELECT kind, id, location_id, "
      "after FROM (SELECT operation_kind AS kind, operation_id AS id, location_id, sum(quantity) OVER "
      "(PARTITION BY article_id, location_id ORDER BY effective_at, stock_movements.id) AS after FROM "
      "stock_movements) WHERE "
      "kind = 2 AND id > 4294967296 AND location_id <> 0");
  // The seed is kept valued, so that a reset brings back the costs with it; the cost chains, seeded
  // last, value the whole ledger from their first movement, which comes before every other, so valuing
  // here as well would do it twice. None of the seeds in between reads a value.
}

}  // namespace peer::store
