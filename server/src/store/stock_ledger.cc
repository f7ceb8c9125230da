#include "store/stock_ledger.h"

#include <chrono>

#include "store/ids.h"

namespace peer::store {

namespace {

using SQLite::Statement;

// A u64 id kept in SQLite's signed 64 bits.
void bind_key(Statement& q, int first, const OperationKey& key) {
  q.bind(first, static_cast<std::int64_t>(key.kind));
  q.bind(first + 1, static_cast<std::int64_t>(key.id));
}
OperationKey key_of(const SQLite::Column& kind, const SQLite::Column& id) {
  return {static_cast<std::uint64_t>(id.getInt64()), static_cast<OperationKind>(kind.getInt())};
}

std::string key_text(const OperationKey& key) {
  return std::to_string(static_cast<int>(key.kind)) + "/" + std::to_string(key.id);
}

bool stored(SQLite::Database& db, const OperationKey& key) {
  Statement q(db, "SELECT 1 FROM stock_operations WHERE kind = ? AND id = ?");
  bind_key(q, 1, key);
  return q.executeStep();
}

void add_to_balances(SQLite::Database& db, std::uint32_t article_id, std::uint32_t location_id,
                     std::int64_t quantity) {
  LedgerWriter(db).add_to_balances(article_id, location_id, quantity);
}

void undo_movements(SQLite::Database& db, const OperationKey& key) {
  Statement q(
      db,
      "SELECT article_id, location_id, sum(quantity) FROM stock_movements WHERE operation_kind = ? AND "
      "operation_id = ? GROUP BY article_id, location_id");
  bind_key(q, 1, key);
  while (q.executeStep())
    add_to_balances(db, ids::of(q.getColumn(0)), ids::of(q.getColumn(1)), -q.getColumn(2).getInt64());
  Statement drop(db, "DELETE FROM stock_movements WHERE operation_kind = ? AND operation_id = ?");
  bind_key(drop, 1, key);
  drop.exec();
}

void check(const Operation& op) {
  if (static_cast<int>(op.key.kind) < 1 || static_cast<int>(op.key.kind) > 6)
    throw Refusal{"Tipo di operazione " + std::to_string(static_cast<int>(op.key.kind)) + " non valido"};
  if (op.movements.empty()) throw Refusal{"L'operazione " + key_text(op.key) + " non ha movimenti"};
}

}  // namespace

std::uint32_t packed_date_of(std::int64_t epoch_ms) {
  using namespace std::chrono;
  const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(epoch_ms)));
  const year_month_day ymd(day);
  return static_cast<std::uint32_t>(static_cast<int>(ymd.year())) << 9 |
         static_cast<unsigned>(ymd.month()) << 5 | static_cast<unsigned>(ymd.day());
}

std::int64_t epoch_ms_of(std::uint32_t packed_date) {
  using namespace std::chrono;
  const year_month_day ymd{year(static_cast<int>(packed_date >> 9)), month((packed_date >> 5) & 15u),
                           day(packed_date & 31u)};
  return duration_cast<milliseconds>(sys_days(ymd).time_since_epoch()).count();
}

LedgerWriter::LedgerWriter(SQLite::Database& db)
    : stored_(db, "SELECT 1 FROM stock_operations WHERE kind = ? AND id = ?"),
      article_(db, "SELECT 1 FROM articles WHERE id = ?"),
      operation_(
          db,
          "INSERT INTO stock_operations (kind, id, effective_at, effective_date, notes, target_id, user_id, "
          "supplier_id, supplier_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
      movement_(
          db,
          "INSERT INTO stock_movements (operation_kind, operation_id, article_id, location_id, quantity, "
          "unit_cost, effective_at, effective_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
      balance_(db,
               "INSERT INTO stock_balances (article_id, location_id, quantity) VALUES (?, ?, ?) "
               "ON CONFLICT (article_id, location_id) DO UPDATE SET quantity = quantity + excluded.quantity"),
      total_(db,
             "INSERT INTO stock_totals (article_id, quantity) VALUES (?, ?) "
             "ON CONFLICT (article_id) DO UPDATE SET quantity = quantity + excluded.quantity") {}

void LedgerWriter::record(const Operation& op) {
  check(op);
  stored_.reset();
  bind_key(stored_, 1, op.key);
  if (stored_.executeStep()) throw Refusal{"L'operazione " + key_text(op.key) + " esiste già"};
  const auto date = static_cast<std::int64_t>(packed_date_of(op.effective_at_ms));
  operation_.reset();
  bind_key(operation_, 1, op.key);
  operation_.bind(3, op.effective_at_ms);
  operation_.bind(4, date);
  operation_.bind(5, op.notes);
  ids::bind(operation_, 6, op.target_id);
  ids::bind(operation_, 7, op.user_id);
  ids::bind(operation_, 8, op.supplier_id);
  operation_.bind(9, op.supplier_name);
  operation_.exec();
  for (const Movement& m : op.movements) {
    article_.reset();
    ids::bind(article_, 1, m.article_id);
    if (!article_.executeStep()) throw Refusal{"Articolo " + std::to_string(m.article_id) + " non trovato"};
    movement_.reset();
    bind_key(movement_, 1, op.key);
    ids::bind(movement_, 3, m.article_id);
    ids::bind(movement_, 4, m.location_id);
    movement_.bind(5, m.quantity);
    if (m.unit_cost) {
      movement_.bind(6, *m.unit_cost);
    } else {
      movement_.bind(6);
    }
    movement_.bind(7, op.effective_at_ms);
    movement_.bind(8, date);
    movement_.exec();
    add_to_balances(m.article_id, m.location_id, m.quantity);
  }
}

void LedgerWriter::add_to_balances(std::uint32_t article_id, std::uint32_t location_id,
                                   std::int64_t quantity) {
  balance_.reset();
  ids::bind(balance_, 1, article_id);
  ids::bind(balance_, 2, location_id);
  balance_.bind(3, quantity);
  balance_.exec();
  total_.reset();
  ids::bind(total_, 1, article_id);
  total_.bind(2, quantity);
  total_.exec();
}

void StockLedger::record_in_transaction(const Operation& op) { LedgerWriter(db_.sql()).record(op); }

void StockLedger::remove_in_transaction(const OperationKey& key) {
  if (!stored(db_.sql(), key)) throw Refusal{"Operazione " + key_text(key) + " non trovata"};
  undo_movements(db_.sql(), key);
  Statement q(db_.sql(), "DELETE FROM stock_operations WHERE kind = ? AND id = ?");
  bind_key(q, 1, key);
  q.exec();
}

void StockLedger::record(const Operation& op) {
  db_.write([&] { record_in_transaction(op); });
}

void StockLedger::replace(const Operation& op) {
  db_.write([&] {
    if (!stored(db_.sql(), op.key)) throw Refusal{"Operazione " + key_text(op.key) + " non trovata"};
    undo_movements(db_.sql(), op.key);
    Statement drop(db_.sql(), "DELETE FROM stock_operations WHERE kind = ? AND id = ?");
    bind_key(drop, 1, op.key);
    drop.exec();
    LedgerWriter(db_.sql()).record(op);
  });
}

void StockLedger::remove(const OperationKey& key) {
  db_.write([&] { remove_in_transaction(key); });
}

std::optional<Operation> StockLedger::operation(const OperationKey& key) const {
  Statement q(
      db_.sql(),
      "SELECT effective_at, notes, target_id, user_id, supplier_id, supplier_name FROM stock_operations "
      "WHERE kind = ? AND id = ?");
  bind_key(q, 1, key);
  if (!q.executeStep()) return std::nullopt;
  Operation op;
  op.key = key;
  op.effective_at_ms = q.getColumn(0).getInt64();
  op.notes = q.getColumn(1).getString();
  auto optional = [&](int c) -> std::optional<std::uint32_t> {
    if (q.getColumn(c).isNull()) return std::nullopt;
    return ids::of(q.getColumn(c));
  };
  op.target_id = optional(2);
  op.user_id = optional(3);
  op.supplier_id = optional(4);
  op.supplier_name = q.getColumn(5).getString();
  Statement m(
      db_.sql(),
      "SELECT article_id, location_id, quantity, unit_cost FROM stock_movements WHERE operation_kind = ? "
      "AND operation_id = ? ORDER BY id");
  bind_key(m, 1, key);
  while (m.executeStep()) {
    Movement movement{ids::of(m.getColumn(0)), ids::of(m.getColumn(1)), m.getColumn(2).getInt64(),
                      std::nullopt};
    if (!m.getColumn(3).isNull()) movement.unit_cost = m.getColumn(3).getDouble();
    op.movements.push_back(movement);
  }
  return op;
}

std::int64_t StockLedger::quantity_at(std::uint32_t article_id, std::uint32_t packed_date) const {
  if (packed_date == 0) {
    Statement q(db_.sql(), "SELECT quantity FROM stock_totals WHERE article_id = ?");
    ids::bind(q, 1, article_id);
    return q.executeStep() ? q.getColumn(0).getInt64() : 0;
  }
  Statement q(
      db_.sql(),
      "SELECT coalesce(sum(quantity), 0) FROM stock_movements WHERE article_id = ? AND effective_date <= ?");
  ids::bind(q, 1, article_id);
  q.bind(2, static_cast<std::int64_t>(packed_date));
  q.executeStep();
  return q.getColumn(0).getInt64();
}

std::int64_t StockLedger::quantity_at_location(std::uint32_t article_id, std::uint32_t location_id) const {
  Statement q(db_.sql(), "SELECT quantity FROM stock_balances WHERE article_id = ? AND location_id = ?");
  ids::bind(q, 1, article_id);
  ids::bind(q, 2, location_id);
  return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

std::vector<LedgerMovement> StockLedger::movements(std::uint32_t article_id) const {
  Statement q(
      db_.sql(),
      "SELECT operation_kind, operation_id, effective_at, effective_date, location_id, quantity, unit_cost "
      "FROM stock_movements WHERE article_id = ? ORDER BY effective_at, id");
  ids::bind(q, 1, article_id);
  std::vector<LedgerMovement> out;
  while (q.executeStep()) {
    LedgerMovement m;
    m.operation = key_of(q.getColumn(0), q.getColumn(1));
    m.effective_at_ms = q.getColumn(2).getInt64();
    m.effective_date = ids::of(q.getColumn(3));
    m.article_id = article_id;
    m.location_id = ids::of(q.getColumn(4));
    m.quantity = q.getColumn(5).getInt64();
    if (!q.getColumn(6).isNull()) m.unit_cost = q.getColumn(6).getDouble();
    out.push_back(m);
  }
  return out;
}

bool StockLedger::has_movements(std::uint32_t article_id) const {
  Statement q(db_.sql(), "SELECT 1 FROM stock_movements WHERE article_id = ? LIMIT 1");
  ids::bind(q, 1, article_id);
  return q.executeStep();
}

void StockLedger::set_ordered_quantity(std::uint32_t article_id, std::int64_t quantity) {
  db_.write([&] {
    Statement article(db_.sql(), "SELECT 1 FROM articles WHERE id = ?");
    ids::bind(article, 1, article_id);
    if (!article.executeStep()) throw Refusal{"Articolo " + std::to_string(article_id) + " non trovato"};
    Statement q(db_.sql(),
                "INSERT INTO stock_totals (article_id, ordered_quantity) VALUES (?, ?) "
                "ON CONFLICT (article_id) DO UPDATE SET ordered_quantity = excluded.ordered_quantity");
    ids::bind(q, 1, article_id);
    q.bind(2, quantity);
    q.exec();
  });
}

std::int64_t StockLedger::ordered_quantity(std::uint32_t article_id) const {
  Statement q(db_.sql(), "SELECT ordered_quantity FROM stock_totals WHERE article_id = ?");
  ids::bind(q, 1, article_id);
  return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

bool StockLedger::location_holds_stock(std::uint32_t location_id) const {
  Statement q(db_.sql(), "SELECT 1 FROM stock_balances WHERE location_id = ? AND quantity <> 0 LIMIT 1");
  ids::bind(q, 1, location_id);
  return q.executeStep();
}

std::vector<OperationMovement> operation_movements(Database& db, const OperationKey& key) {
  // The balance after a movement sums the article's movements up to it in time order (ties by entry).
  Statement q(db.sql(),
              "SELECT m.article_id, m.location_id, m.quantity, m.unit_cost, (SELECT sum(e.quantity) FROM "
              "stock_movements e WHERE e.article_id = m.article_id AND (e.effective_at < m.effective_at OR "
              "(e.effective_at = m.effective_at AND e.id <= m.id))) FROM stock_movements m WHERE "
              "m.operation_kind = ? AND m.operation_id = ? ORDER BY m.id");
  bind_key(q, 1, key);
  std::vector<OperationMovement> out;
  while (q.executeStep()) {
    OperationMovement m;
    m.article_id = ids::of(q.getColumn(0));
    m.location_id = ids::of(q.getColumn(1));
    m.quantity = q.getColumn(2).getInt64();
    if (!q.getColumn(3).isNull()) m.unit_cost = q.getColumn(3).getDouble();
    m.global_quantity_after = q.getColumn(4).getInt64();
    out.push_back(m);
  }
  return out;
}

std::optional<OperationKey> operation_cause(Database& db, const OperationKey& key) {
  Statement q(db.sql(), "SELECT cause_kind, cause_id FROM stock_operation_causes WHERE kind = ? AND id = ?");
  bind_key(q, 1, key);
  if (!q.executeStep()) return std::nullopt;
  return key_of(q.getColumn(0), q.getColumn(1));
}

std::vector<StocktakeCount> stocktake_counts(Database& db, const OperationKey& key) {
  Statement q(db.sql(),
              "SELECT location_id, quantity FROM stock_stocktake_counts WHERE kind = ? AND id = ? ORDER BY "
              "location_id");
  bind_key(q, 1, key);
  std::vector<StocktakeCount> out;
  while (q.executeStep()) out.push_back({ids::of(q.getColumn(0)), q.getColumn(1).getInt64()});
  return out;
}

void record_operation_cause(SQLite::Database& db, const OperationKey& key, const OperationKey& cause) {
  Statement q(db, "INSERT INTO stock_operation_causes (kind, id, cause_kind, cause_id) VALUES (?, ?, ?, ?)");
  bind_key(q, 1, key);
  bind_key(q, 3, cause);
  q.exec();
}

void record_stocktake_count(SQLite::Database& db, const OperationKey& key, const StocktakeCount& count) {
  Statement q(db, "INSERT INTO stock_stocktake_counts (kind, id, location_id, quantity) VALUES (?, ?, ?, ?)");
  bind_key(q, 1, key);
  ids::bind(q, 3, count.location_id);
  q.bind(4, count.quantity);
  q.exec();
}

void set_operation_target(SQLite::Database& db, const OperationKey& key,
                          std::optional<std::uint32_t> target_id) {
  Statement q(db, "UPDATE stock_operations SET target_id = ? WHERE kind = ? AND id = ?");
  ids::bind(q, 1, target_id);
  bind_key(q, 2, key);
  q.exec();
}

std::map<std::uint32_t, std::int64_t> StockLedger::quantities_by_location_at(
    std::uint32_t article_id, std::uint32_t packed_date) const {
  Statement q(
      db_.sql(),
      "SELECT location_id, sum(quantity) FROM stock_movements WHERE article_id = ? AND effective_date <= ? "
      "GROUP BY location_id HAVING sum(quantity) <> 0");
  ids::bind(q, 1, article_id);
  q.bind(2, static_cast<std::int64_t>(packed_date));
  std::map<std::uint32_t, std::int64_t> out;
  while (q.executeStep()) out[ids::of(q.getColumn(0))] = q.getColumn(1).getInt64();
  return out;
}

std::uint64_t StockLedger::next_operation_id(OperationKind kind) const {
  Statement q(db_.sql(), "SELECT coalesce(max(id), 0) FROM stock_operations WHERE kind = ?");
  q.bind(1, static_cast<std::int64_t>(kind));
  q.executeStep();
  return static_cast<std::uint64_t>(q.getColumn(0).getInt64()) + 1;
}

}  // namespace peer::store
