#include "store/stock_history_seed.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "store/database.h"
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

struct Settings {
  std::uint64_t seed = 1;
  std::int64_t start_ms = 0;
  std::int64_t days = 730;
  std::int64_t unit = 1000;  // one unit of the quantity scale
  std::string busy_source;   // the description the busy article is picked by
  std::string busy_description;
  std::int64_t busy_movements = 0;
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
  s.articles = number_of(section, "articles");
  s.movements_per_article = number_of(section, "movements_per_article");
  s.adjustment_notes = text_of(section, "adjustment_notes");
  int scale = document.value("quantity_scale", 3);
  s.unit = 1;
  while (scale-- > 0) s.unit *= 10;
  return s;
}

// Writes operations and movements straight into the ledger's tables: every sequence is balanced per
// location, so no balance changes.
class HistoryWriter {
 public:
  HistoryWriter(SQLite::Database& db, const Settings& settings)
      : db_(db),
        settings_(settings),
        random_(settings.seed),
        operation_(db,
                   "INSERT INTO stock_operations (kind, id, effective_at, effective_date, notes, target_id, "
                   "supplier_id, supplier_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        movement_(db,
                  "INSERT INTO stock_movements (operation_kind, operation_id, article_id, location_id, "
                  "quantity, unit_cost, effective_at, effective_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?)") {}

  // `count` movements of one article, spread evenly over the history, four to a sequence.
  void write(std::uint32_t article_id, double unit_cost, std::int64_t count) {
    const std::int64_t sequences = count / 4;
    if (sequences == 0) return;
    const std::int64_t span = settings_.days * kDayMs;
    for (std::int64_t k = 0; k < sequences; ++k) {
      at_ = settings_.start_ms + span * k / sequences;
      const std::int64_t q = settings_.unit * static_cast<std::int64_t>(1 + random_() % 40);
      const double cost = unit_cost * (0.9 + static_cast<double>(random_() % 200) / 1000.0);
      switch (k % 4) {
        case 0: {  // received and shipped; counted in and out where no location is kept
          single(OperationKind::supplier_receipt, article_id, 1, q, cost, true);
          single(OperationKind::customer_shipment, article_id, 1, -q, std::nullopt, true);
          single(OperationKind::manual_adjustment, article_id, 0, q, std::nullopt, false);
          single(OperationKind::manual_adjustment, article_id, 0, -q, std::nullopt, false);
          break;
        }
        case 1: {  // produced, used by a production, then a shipment beyond the stock adjusted for
          single(OperationKind::production, article_id, 2, q, std::nullopt, true);
          single(OperationKind::production, article_id, 2, -q, std::nullopt, true);
          const OperationKey adjustment =
              single(OperationKind::automatic_adjustment, article_id, 1, q, std::nullopt, false);
          const OperationKey shipment =
              single(OperationKind::customer_shipment, article_id, 1, -q, std::nullopt, true);
          record_operation_cause(db_, adjustment, shipment);
          break;
        }
        case 2: {  // moved to the second location and back
          transfer(article_id, 1, 2, q);
          transfer(article_id, 2, 1, q);
          break;
        }
        default: {  // a receipt counted down, and a receipt without document shipped
          // Every receipt is at a location: a receipt is a document whose location can be saved again.
          single(OperationKind::supplier_receipt, article_id, 1, q, cost, true);
          single(OperationKind::manual_adjustment, article_id, 1, -q, std::nullopt, false);
          single(OperationKind::supplier_receipt, article_id, 1, q, cost, false);
          single(OperationKind::customer_shipment, article_id, 1, -q, std::nullopt, true);
          break;
        }
      }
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

  void operation(const OperationKey& key, bool with_document) {
    at_ += kMinuteMs;
    operation_.reset();
    operation_.bind(1, static_cast<std::int64_t>(key.kind));
    operation_.bind(2, static_cast<std::int64_t>(key.id));
    operation_.bind(3, at_);
    operation_.bind(4, static_cast<std::int64_t>(packed_date_of(at_)));
    operation_.bind(5, key.kind == OperationKind::manual_adjustment ? settings_.adjustment_notes : "");
    if (with_document) {
      operation_.bind(6, static_cast<std::int64_t>(key.id % 100000 + 1));
    } else {
      operation_.bind(6);
    }
    operation_.bind(7);
    operation_.bind(8, "");
    operation_.exec();
  }

  void movement(const OperationKey& key, std::uint32_t article_id, std::uint32_t location_id,
                std::int64_t quantity, std::optional<double> unit_cost) {
    movement_.reset();
    movement_.bind(1, static_cast<std::int64_t>(key.kind));
    movement_.bind(2, static_cast<std::int64_t>(key.id));
    movement_.bind(3, static_cast<std::int64_t>(article_id));
    movement_.bind(4, static_cast<std::int64_t>(location_id));
    movement_.bind(5, quantity);
    if (unit_cost) {
      movement_.bind(6, *unit_cost);
    } else {
      movement_.bind(6);
    }
    movement_.bind(7, at_);
    movement_.bind(8, static_cast<std::int64_t>(packed_date_of(at_)));
    movement_.exec();
  }

  OperationKey single(OperationKind kind, std::uint32_t article_id, std::uint32_t location_id,
                      std::int64_t quantity, std::optional<double> unit_cost, bool with_document) {
    const OperationKey key = next_key(kind);
    operation(key, with_document);
    movement(key, article_id, location_id, quantity, unit_cost);
    return key;
  }

  void transfer(std::uint32_t article_id, std::uint32_t from, std::uint32_t to, std::int64_t quantity) {
    const OperationKey key = next_key(OperationKind::location_transfer);
    operation(key, false);
    movement(key, article_id, from, -quantity, std::nullopt);
    movement(key, article_id, to, quantity, std::nullopt);
  }

  SQLite::Database& db_;
  const Settings& settings_;
  std::mt19937_64 random_;
  Statement operation_, movement_;
  std::int64_t at_ = 0;
  std::uint64_t next_[7] = {};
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
    busy_id = static_cast<std::uint32_t>(busy.getColumn(0).getInt64());
    const double cost = busy.getColumn(1).getDouble();
    Statement rename(db, "UPDATE articles SET description = ? WHERE id = ?");
    rename.bind(1, settings.busy_description);
    rename.bind(2, static_cast<std::int64_t>(busy_id));
    rename.exec();
    writer.write(busy_id, cost, settings.busy_movements);
  }
  // A few articles with stock and nothing but the opening count, each with a shorter history.
  Statement some(db,
                 "SELECT a.id, a.unit_cost FROM articles a JOIN stock_totals t ON t.article_id = a.id WHERE "
                 "t.quantity > 0 AND a.id <> ? AND NOT EXISTS (SELECT 1 FROM stock_movements m WHERE "
                 "m.article_id = a.id AND m.operation_kind <> 2) ORDER BY a.id LIMIT ?");
  some.bind(1, static_cast<std::int64_t>(busy_id));
  some.bind(2, settings.articles);
  std::vector<std::uint32_t> ids;
  while (some.executeStep()) {
    ids.push_back(static_cast<std::uint32_t>(some.getColumn(0).getInt64()));
    writer.write(ids.back(), some.getColumn(1).getDouble(), settings.movements_per_article);
  }
  // What each generated manual adjustment found at its location: the stock there right after it.
  db.exec(
      "INSERT INTO stock_stocktake_counts (kind, id, location_id, quantity) SELECT kind, id, location_id, "
      "after FROM (SELECT operation_kind AS kind, operation_id AS id, location_id, sum(quantity) OVER "
      "(PARTITION BY article_id, location_id ORDER BY effective_at, stock_movements.id) AS after FROM "
      "stock_movements) WHERE "
      "kind = 2 AND id > 4294967296 AND location_id <> 0");
  // The seed is kept valued, so that a reset brings back the costs with it.
  bring_costs_up_to_date(db);
}

}  // namespace peer::store
