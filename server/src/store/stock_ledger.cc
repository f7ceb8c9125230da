/*
 * Keeps a stock ledger in SQLite: operations made of signed movements, running balances per
 * location and totals per article that change in step with them, and a value for each movement. A
 * write looks for shortages, may put an automatic adjustment ahead of the operation, inserts the
 * rows and then brings the costs up to date, all within one db_.write call. Costs are derived
 * data: from the moment noted in stock_valuation_state onward they are deleted and computed again
 * in time order, starting from what the earlier movements left. Cost reads return what the last
 * costing wrote, so they are current only after costs have been brought up to date. Functions that
 * take a raw SQLite::Database open no transaction, so a caller making several writes must hold
 * one.
 */
#include "store/stock_ledger.h"

#include <chrono>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "store/ids.h"

namespace peer::store {

namespace {

using SQLite::Statement;

// A u64 id kept in SQLite's signed 64 bits.
void bind_key(Statement& q, int first, const OperationKey& key) {
  // Fills two consecutive parameters, kind and then id, so a query must name the two columns in
  // that order. Callers pass another start where something precedes them: 2 after a target id, 3
  // after another key.
  q.bind(first, static_cast<std::int64_t>(key.kind));
  q.bind(first + 1, static_cast<std::int64_t>(key.id));
}
// Reverses bind_key: the cast back to unsigned restores ids above the signed range, so 2^64 - 1,
// stored as -1, reads back unchanged. The key is built id first, while the columns come kind
// first.
OperationKey key_of(const SQLite::Column& kind, const SQLite::Column& id) {
  return {static_cast<std::uint64_t>(id.getInt64()), static_cast<OperationKind>(kind.getInt())};
}

// Gives the kind number and the id, such as 3/42, for the texts of refusals.
std::string key_text(const OperationKey& key) {
  return std::to_string(static_cast<int>(key.kind)) + "/" + std::to_string(key.id);
}

// Tells by the operation row alone whether the key is taken; movements are not looked at.
bool stored(SQLite::Database& db, const OperationKey& key) {
  Statement q(db, "SELECT 1 FROM stock_operations WHERE kind = ? AND id = ?");
  bind_key(q, 1, key);
  return q.executeStep();
}

// Builds a LedgerWriter for a single change, so that undoing passes through the same overflow
// check as recording.
void add_to_balances(SQLite::Database& db, std::uint32_t article_id, std::uint32_t location_id,
                     std::int64_t quantity) {
  LedgerWriter(db).add_to_balances(article_id, location_id, quantity);
}

// Takes an operation's effect out of the balances and then deletes its movements. The order
// matters, because the amounts to reverse are summed from the rows about to go. An operation that
// put +5 and -2 of one article in one location gives a sum of 3, and -3 is added back.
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

// Refuses a kind outside 1 to 6 or an operation without movements. record_adjusted and
// LedgerWriter::record both call it, since a LedgerWriter can also be used on its own.
void check(const Operation& op) {
  if (static_cast<int>(op.key.kind) < 1 || static_cast<int>(op.key.kind) > 6)
    throw Refusal{"Tipo di operazione " + std::to_string(static_cast<int>(op.key.kind)) + " non valido"};
  if (op.movements.empty()) throw Refusal{"L'operazione " + key_text(op.key) + " non ha movimenti"};
}

// Where the operation draws more from a location than it holds, an automatic adjustment caused by it
// brings the stock there up to the need first, at the same moment.
void record_adjusted(SQLite::Database& db, const Operation& op) {
  // Both refusals come before the adjustment is written; left to writer.record(op), they would be
  // raised with an adjustment already in the tables.
  check(op);
  if (stored(db, op.key)) throw Refusal{"L'operazione " + key_text(op.key) + " esiste già"};
  LedgerWriter writer(db);
  // An automatic adjustment is recorded as it stands, without looking for shortages of its own.
  if (op.key.kind != OperationKind::automatic_adjustment) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::int64_t> net;
    // Movements are netted by article and location first, so an operation that takes 5 from a
    // place and puts 5 back there needs no adjustment.
    for (const Movement& m : op.movements) net[{m.article_id, m.location_id}] += m.quantity;
    Operation adjustment;
    adjustment.effective_at_ms = op.effective_at_ms;
    Statement held(db, "SELECT quantity FROM stock_balances WHERE article_id = ? AND location_id = ?");
    for (const auto& [place, quantity] : net) {
      if (quantity >= 0) continue;
      // The statement serves the whole loop, and SQLite accepts new bindings only after a reset.
      held.reset();
      ids::bind(held, 1, place.first);
      ids::bind(held, 2, place.second);
      // A missing balance row counts as zero, and so does a negative balance. The adjustment then
      // covers this operation's draw but not the older deficit: with -2 held and 5 drawn it adds
      // 5, and the place ends at -2 again.
      const std::int64_t have =
          held.executeStep() ? std::max<std::int64_t>(held.getColumn(0).getInt64(), 0) : 0;
      // With 3 held and 10 drawn, the adjustment brings in 7 and the place ends at 0. It carries
      // no unit cost, so the costing values it at the article's average.
      if (-quantity > have)
        adjustment.movements.push_back({place.first, place.second, -quantity - have, std::nullopt});
    }
    if (!adjustment.movements.empty()) {
      // Ids are counted separately for each kind, starting at 1 when none of that kind is stored.
      Statement next(db, "SELECT coalesce(max(id), 0) + 1 FROM stock_operations WHERE kind = ?");
      next.bind(1, static_cast<std::int64_t>(OperationKind::automatic_adjustment));
      next.executeStep();
      adjustment.key = {static_cast<std::uint64_t>(next.getColumn(0).getInt64()),
                        OperationKind::automatic_adjustment};
      // The adjustment goes in before the operation. Both have the same moment, and the costing
      // breaks such ties by movement id, so the stock brought in is there when the operation draws
      // on it.
      writer.record(adjustment);
      writer.record(op);
      // This link lets drop_with_adjustments find the adjustment again when the operation is
      // replaced or removed.
      record_operation_cause(db, adjustment.key, op.key);
      return;
    }
  }
  writer.record(op);
}

// Reads the keys into a vector before returning, so the caller can delete those operations without
// a query still running over the links. Operations of another kind with the same cause are left
// out.
std::vector<OperationKey> caused_adjustments(SQLite::Database& db, const OperationKey& key) {
  Statement q(
      db,
      "SELECT kind, id FROM stock_operation_causes WHERE cause_kind = ? AND cause_id = ? AND kind = ? "
      "ORDER BY id");
  bind_key(q, 1, key);
  q.bind(3, static_cast<std::int64_t>(OperationKind::automatic_adjustment));
  std::vector<OperationKey> out;
  while (q.executeStep()) out.push_back(key_of(q.getColumn(0), q.getColumn(1)));
  return out;
}

// Movements are undone while they still exist, and the operation row goes after them.
void drop_operation(SQLite::Database& db, const OperationKey& key) {
  undo_movements(db, key);
  Statement q(db, "DELETE FROM stock_operations WHERE kind = ? AND id = ?");
  bind_key(q, 1, key);
  q.exec();
}

// Drops the operation with the automatic adjustments it caused.
void drop_with_adjustments(SQLite::Database& db, const OperationKey& key) {
  // The adjustments must be looked up before the operation is dropped, while the links to it can
  // be read. On the way a balance may pass below zero: with 3 held, 7 added and 10 drawn, it goes
  // from 0 to -7 and then back to 3.
  for (const OperationKey& adjustment : caused_adjustments(db, key)) drop_operation(db, adjustment);
  drop_operation(db, key);
}

}  // namespace

// Packs the UTC day as year, month and day in descending bit positions, so comparing two packed
// dates as integers compares the days. For 15 March 2024 it is 2024 * 512 + 3 * 32 + 15 = 1036399.
// The floor keeps moments before 1970 on their own day instead of rounding them toward the next.
std::uint32_t packed_date_of(std::int64_t epoch_ms) {
  using namespace std::chrono;
  const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(epoch_ms)));
  const year_month_day ymd(day);
  return static_cast<std::uint32_t>(static_cast<int>(ymd.year())) << 9 |
         static_cast<unsigned>(ymd.month()) << 5 | static_cast<unsigned>(ymd.day());
}

// Gives the first millisecond of the packed day in UTC, so the time of day is lost on a round
// trip: 1036399 gives 1710460800000. The month and day bits must form a real date; zero does not.
std::int64_t epoch_ms_of(std::uint32_t packed_date) {
  using namespace std::chrono;
  const year_month_day ymd{year(static_cast<int>(packed_date >> 9)), month((packed_date >> 5) & 15u),
                           day(packed_date & 31u)};
  return duration_cast<milliseconds>(sys_days(ymd).time_since_epoch()).count();
}

// Prepares the statements once so that a long list of movements reuses them. They are compiled
// against this connection, which must outlive the writer.
LedgerWriter::LedgerWriter(SQLite::Database& db)
    : stored_(db, "SELECT 1 FROM stock_operations WHERE kind = ? AND id = ?"),
      article_(db, "SELECT code FROM articles WHERE id = ?"),
      operation_(
          db,
          "INSERT INTO stock_operations (kind, id, effective_at, effective_date, notes, target_id, user_id, "
          "supplier_id, supplier_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
      movement_(
          db,
          "INSERT INTO stock_movements (operation_kind, operation_id, article_id, location_id, quantity, "
          "unit_cost, effective_at, effective_date) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
      // SQLite turns a sum past 64 bits into a real: the balance that returns one is refused.
      balance_(db,
               "INSERT INTO stock_balances (article_id, location_id, quantity) VALUES (?, ?, ?) "
               "ON CONFLICT (article_id, location_id) DO UPDATE SET quantity = quantity + excluded.quantity "
               "RETURNING typeof(quantity) = 'integer'"),
      total_(db,
             "INSERT INTO stock_totals (article_id, quantity) VALUES (?, ?) "
             "ON CONFLICT (article_id) DO UPDATE SET quantity = quantity + excluded.quantity "
             "RETURNING typeof(quantity) = 'integer'") {}

// Writes the operation and its movements and moves the balances along, without looking for
// shortages or touching costs; those steps belong to the callers. A refusal halfway, such as an
// unknown article in the third movement, leaves the earlier rows written, so the caller's
// transaction has to be given up.
void LedgerWriter::record(const Operation& op) {
  check(op);
  stored_.reset();
  bind_key(stored_, 1, op.key);
  if (stored_.executeStep()) throw Refusal{"L'operazione " + key_text(op.key) + " esiste già"};
  // The moment and its packed day are copied onto each movement too, so that queries by date or
  // time order need no join to the operation.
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
    // Looked up for each movement before its insert, so an unknown article is refused with a
    // readable message.
    if (!article_.executeStep()) throw Refusal{"Articolo " + std::to_string(m.article_id) + " non trovato"};
    movement_.reset();
    bind_key(movement_, 1, op.key);
    ids::bind(movement_, 3, m.article_id);
    ids::bind(movement_, 4, m.location_id);
    movement_.bind(5, m.quantity);
    if (m.unit_cost) {
      movement_.bind(6, *m.unit_cost);
    } else {
      // Null is bound explicitly because a reset keeps old bindings: without this, a movement
      // without a cost would take the cost of the one before it.
      movement_.bind(6);
    }
    movement_.bind(7, op.effective_at_ms);
    movement_.bind(8, date);
    movement_.exec();
    add_to_balances(m.article_id, m.location_id, m.quantity);
  }
}

// Adds a signed quantity to the location's balance and to the article's total, creating either row
// when absent. The two must move together: quantity_at answers from the total and
// quantity_at_location from the balance.
void LedgerWriter::add_to_balances(std::uint32_t article_id, std::uint32_t location_id,
                                   std::int64_t quantity) {
  // Runs one upsert and reads the flag it returns. The change is already made when the flag shows
  // an overflow, so the refusal relies on the caller abandoning the transaction.
  const auto whole = [&](Statement& q) {
    const bool integer = q.executeStep() && q.getColumn(0).getInt() != 0;
    // Reset before the possible throw, so the statement is not left open on a returned row.
    q.reset();
    if (integer) return;
    // The article is named by its code, as the other refusals of quantities name it.
    article_.reset();
    ids::bind(article_, 1, article_id);
    // Falls back to the numeric id when the article has no row.
    const std::string code =
        article_.executeStep() ? article_.getColumn(0).getString() : std::to_string(article_id);
    article_.reset();
    throw Refusal{"La giacenza di " + code + " supererebbe la quantità registrabile"};
  };
  balance_.reset();
  ids::bind(balance_, 1, article_id);
  ids::bind(balance_, 2, location_id);
  balance_.bind(3, quantity);
  whole(balance_);
  total_.reset();
  ids::bind(total_, 1, article_id);
  total_.bind(2, quantity);
  whole(total_);
}

// For callers already inside a write who combine this with other changes. Costs come last because
// they are computed from the movements just stored.
void StockLedger::record_in_transaction(const Operation& op) {
  record_adjusted(db_.sql(), op);
  bring_costs_up_to_date(db_.sql());
}

// Refuses an unknown key instead of silently deleting nothing. Automatic adjustments caused by the
// operation go with it.
void StockLedger::remove_in_transaction(const OperationKey& key) {
  if (!stored(db_.sql(), key)) throw Refusal{"Operazione " + key_text(key) + " non trovata"};
  drop_with_adjustments(db_.sql(), key);
  bring_costs_up_to_date(db_.sql());
}

void StockLedger::record(const Operation& op) {
  db_.write([&] { record_in_transaction(op); });
}

// Drops the stored operation and its adjustments before recording the new one, so shortages are
// judged against stock without the old version. If 3 were held and the old version drew 10, an
// adjustment of 7 existed; redrawn as 5, the new adjustment is 2. Costs are computed once, after
// both steps.
void StockLedger::replace(const Operation& op) {
  db_.write([&] {
    if (!stored(db_.sql(), op.key)) throw Refusal{"Operazione " + key_text(op.key) + " non trovata"};
    drop_with_adjustments(db_.sql(), op.key);
    record_adjusted(db_.sql(), op);
    bring_costs_up_to_date(db_.sql());
  });
}

void StockLedger::remove(const OperationKey& key) {
  db_.write([&] { remove_in_transaction(key); });
}

// Reads an operation back with its movements in the order they were entered, or nullopt when the
// key is not stored. Automatic adjustments it caused are not included.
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
  // Keeps a null column apart from an id of 0, which ids::of alone would not show to the caller.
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

// A packed_date of 0 asks for the running total, which counts movements of whatever date. Another
// value sums the movements up to and including that day. An article without rows gives 0 both
// ways.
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

// The running balance, whatever the movements' dates; a place the article has never touched has no
// row and gives 0.
std::int64_t StockLedger::quantity_at_location(std::uint32_t article_id, std::uint32_t location_id) const {
  Statement q(db_.sql(), "SELECT quantity FROM stock_balances WHERE article_id = ? AND location_id = ?");
  ids::bind(q, 1, article_id);
  ids::bind(q, 2, location_id);
  return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

// Lists the article's movements over every location in time order, with ties by entry.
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
    // The packed day is passed through ids::of simply because it is an unsigned 32-bit number as
    // well.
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

// Sets the ordered quantity outright instead of adding to it. It shares its row with the stock
// total, and the upsert touches just this column, so the total stays as it was.
void StockLedger::set_ordered_quantity(std::uint32_t article_id, std::int64_t quantity) {
  db_.write([&] {
    Statement article(db_.sql(), "SELECT 1 FROM articles WHERE id = ?");
    ids::bind(article, 1, article_id);
    // Checked first so that an unknown article gets a refusal instead of a totals row.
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

// A negative balance counts as holding stock too, since the test is for anything other than zero.
bool StockLedger::location_holds_stock(std::uint32_t location_id) const {
  Statement q(db_.sql(), "SELECT 1 FROM stock_balances WHERE location_id = ? AND quantity <> 0 LIMIT 1");
  ids::bind(q, 1, location_id);
  return q.executeStep();
}

// Returns the operation's movements in entry order, each with the article's stock after it over
// all locations. For a transfer of 5 out of 100, the outgoing movement shows 95 and the incoming
// one 100.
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

// Follows a cause link from the effect back to its cause, the opposite way to caused_adjustments;
// nullopt means no cause was recorded.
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

// The first key is the effect and the second its cause. Swapping them would hide an adjustment
// from drop_with_adjustments.
void record_operation_cause(SQLite::Database& db, const OperationKey& key, const OperationKey& cause) {
  Statement q(db, "INSERT INTO stock_operation_causes (kind, id, cause_kind, cause_id) VALUES (?, ?, ?, ?)");
  bind_key(q, 1, key);
  bind_key(q, 3, cause);
  q.exec();
}

// Stores the counted quantity as given; it moves no stock and changes no balance.
void record_stocktake_count(SQLite::Database& db, const OperationKey& key, const StocktakeCount& count) {
  Statement q(db, "INSERT INTO stock_stocktake_counts (kind, id, location_id, quantity) VALUES (?, ?, ?, ?)");
  bind_key(q, 1, key);
  ids::bind(q, 3, count.location_id);
  q.bind(4, count.quantity);
  q.exec();
}

// An empty target_id clears the target. A key that is not stored updates no row and raises nothing
// here.
void set_operation_target(SQLite::Database& db, const OperationKey& key,
                          std::optional<std::uint32_t> target_id) {
  Statement q(db, "UPDATE stock_operations SET target_id = ? WHERE kind = ? AND id = ?");
  ids::bind(q, 1, target_id);
  bind_key(q, 2, key);
  q.exec();
}

// Sums movements up to and including the day, leaving out locations that come to zero, so a
// missing key means 0. Here 0 has no special meaning as it has in quantity_at: no packed date is
// that low, and the map comes back empty.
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

// One past the highest stored id of the kind, or 1 when there is none. Nothing is reserved: two
// calls with no record between them give the same id, and removing the newest operation frees its
// id again.
std::uint64_t StockLedger::next_operation_id(OperationKind kind) const {
  Statement q(db_.sql(), "SELECT coalesce(max(id), 0) FROM stock_operations WHERE kind = ?");
  q.bind(1, static_cast<std::int64_t>(kind));
  q.executeStep();
  return static_cast<std::uint64_t>(q.getColumn(0).getInt64()) + 1;
}

// --- costs ---

namespace {

// value × numerator ÷ denominator, rounded to the nearest cent (half away from zero).
std::int64_t share(std::int64_t value, std::int64_t numerator, std::int64_t denominator) {
  // A zero denominator gives 0 instead of a division by zero. Otherwise share(1000, 1, 3) is 333
  // and share(-5, 1, 2) is -3.
  if (denominator == 0) return 0;
  return std::llround(static_cast<long double>(value) * static_cast<long double>(numerator) /
                      static_cast<long double>(denominator));
}

// An incoming movement whose stock can still be drawn on. Quantity and both values shrink together
// with each draw, so they describe what remains, not what came in.
struct Lot {
  std::int64_t movement = 0;
  OperationKey source;
  std::int64_t quantity = 0;  // what is left of it
  std::int64_t value_1 = 0;
  std::int64_t value_2 = 0;
};

// An article's stock as the costing has valued it so far.
struct ArticleCosts {
  bool first_in_first_out = true;
  // Running sums of the signed movements settled so far; the quantity can fall below zero.
  std::int64_t quantity = 0;
  std::int64_t value_1 = 0;
  std::int64_t value_2 = 0;
  // Kept when the stock runs out, so that later movements still have a price to go by.
  std::int64_t unit_1 = 0;  // cents per whole unit, the last known
  std::int64_t unit_2 = 0;
  // Oldest first; filled only for articles that leave first in, first out.
  std::deque<Lot> lots;
};

struct LedgerRow {
  std::int64_t id = 0;
  std::uint32_t article_id = 0;
  std::int64_t quantity = 0;
  std::optional<double> unit_cost;
};

// What the costing found for one movement. The basis is set for a weighted average outflow, the
// lots for a first in, first out one; a transfer or an incoming movement has neither.
struct Valued {
  std::int64_t value_1 = 0;
  std::int64_t value_2 = 0;
  std::optional<CostValues> basis;
  std::vector<LotAllocation> lots;
};

// Moving stock between locations creates no new lot, just as it draws on none. The query in
// article() that reloads open lots leaves out the same kind; the two must agree, or a partial run
// would start from other lots than a full one.
bool opens_lot(OperationKind kind) { return kind != OperationKind::location_transfer; }

// Values again every movement from a given moment on. Articles are loaded when first met, with the
// state their earlier movements left, and carried forward in memory while run() feeds operations
// in time order. The first value leaves processing costs out, the second includes them.
class Costing {
 public:
  Costing(SQLite::Database& db, std::int64_t from, std::int64_t units)
      : db_(db),
        from_(from),
        units_(units),
        value_(db,
               "INSERT INTO stock_movement_values (movement_id, value_1, value_2, unit_cost_1_after, "
               "unit_cost_2_after, basis_quantity, basis_value_1, basis_value_2, quantity_after) VALUES (?, "
               "?, ?, ?, ?, ?, ?, ?, ?)"),
        allocation_(db,
                    "INSERT INTO stock_lot_allocations (movement_id, position, lot_movement_id, quantity, "
                    "value_1, value_2) VALUES (?, ?, ?, ?, ?, ?)") {}

  // Clears the values and lot draws from from_ on and then computes them again. The clearing must
  // come first: article() works out open lots by subtracting the stored draws, and stale later
  // ones would make old lots look emptier than they are.
  void run() {
    Statement clear_lots(db_,
                         "DELETE FROM stock_lot_allocations WHERE movement_id IN (SELECT id FROM "
                         "stock_movements WHERE effective_at >= ?)");
    clear_lots.bind(1, from_);
    clear_lots.exec();
    Statement clear(db_,
                    "DELETE FROM stock_movement_values WHERE movement_id IN (SELECT id FROM stock_movements "
                    "WHERE effective_at >= ?)");
    clear.bind(1, from_);
    clear.exec();
    Statement past(db_, "SELECT EXISTS (SELECT 1 FROM stock_movement_values)");
    past.executeStep();
    // Whatever is left after the clearing belongs to earlier movements; with nothing left,
    // article() can skip its history queries.
    has_past_ = past.getColumn(0).getInt() != 0;
    read_articles();
    // Operation by operation in time order; at one moment, by the order they were written in.
    Statement q(
        db_,
        "SELECT id, operation_kind, operation_id, article_id, quantity, unit_cost FROM (SELECT m.*, "
        "min(m.id) OVER (PARTITION BY m.operation_kind, m.operation_id) AS first FROM stock_movements "
        "m WHERE m.effective_at >= ?) ORDER BY effective_at, first, id");
    // Sorting by the first movement id of the operation keeps its rows together even when other
    // operations share the moment. No operation is cut by from_, because its movements all carry
    // the same time.
    q.bind(1, from_);
    std::optional<OperationKey> current;
    std::vector<LedgerRow> rows;
    while (q.executeStep()) {
      const OperationKey key = key_of(q.getColumn(1), q.getColumn(2));
      // A change of key closes the group gathered so far; the last group has no successor and is
      // handled after the loop.
      if (current && !(*current == key)) {
        operation(*current, rows);
        rows.clear();
      }
      current = key;
      LedgerRow row{q.getColumn(0).getInt64(), ids::of(q.getColumn(3)), q.getColumn(4).getInt64(),
                    std::nullopt};
      if (!q.getColumn(5).isNull()) row.unit_cost = q.getColumn(5).getDouble();
      rows.push_back(row);
    }
    if (current) operation(*current, rows);
  }

 private:
  // What the costing needs of every article: its own unit cost and whether it leaves at the weighted
  // average (produced, unless its rule says its lots are traced), in one read.
  void read_articles() {
    Statement q(db_,
                "SELECT a.id, a.unit_cost, coalesce(NOT r.first_in_first_out, EXISTS (SELECT 1 FROM "
                "article_boms b WHERE b.article_id = a.id)) FROM articles a LEFT JOIN stock_costing_rules r "
                "ON r.article_id = a.id");
    while (q.executeStep()) {
      // The article's own cost becomes whole cents, 2.50 giving 250. A costing rule decides in
      // both directions: it can also put an article without a bill of materials on the weighted
      // average.
      const auto unit = std::llround(q.getColumn(1).getDouble() * 100.0);
      known_[ids::of(q.getColumn(0))] = {unit, q.getColumn(2).getInt() != 0};
    }
  }

  // Returns the article's running state, building it on first use. Its queries look strictly
  // before from_, so the result does not depend on what this run has already written.
  ArticleCosts& article(std::uint32_t id) {
    const auto found = articles_.find(id);
    if (found != articles_.end()) return found->second;
    ArticleCosts& a = articles_[id];
    if (const auto k = known_.find(id); k != known_.end()) {
      a.unit_1 = k->second.first;
      a.first_in_first_out = !k->second.second;
    }
    // Until a valued movement says otherwise, both unit costs start from the article's own cost.
    a.unit_2 = a.unit_1;
    // Valuing from the start, no article has a past.
    if (!has_past_) return a;
    Statement sums(
        db_,
        "SELECT coalesce(sum(m.quantity), 0), coalesce(sum(v.value_1), 0), coalesce(sum(v.value_2), "
        "0) FROM stock_movements m JOIN stock_movement_values v ON v.movement_id = m.id WHERE "
        "m.article_id = ? AND m.effective_at < ?");
    ids::bind(sums, 1, id);
    sums.bind(2, from_);
    sums.executeStep();
    a.quantity = sums.getColumn(0).getInt64();
    a.value_1 = sums.getColumn(1).getInt64();
    a.value_2 = sums.getColumn(2).getInt64();
    Statement last(
        db_,
        "SELECT v.unit_cost_1_after, v.unit_cost_2_after FROM stock_movements m JOIN "
        "stock_movement_values v ON v.movement_id = m.id WHERE m.article_id = ? AND m.effective_at "
        "< ? ORDER BY m.effective_at DESC, m.id DESC LIMIT 1");
    ids::bind(last, 1, id);
    last.bind(2, from_);
    if (last.executeStep()) {
      // The unit costs after the latest earlier movement replace the article's own cost, so
      // valuation goes on from where it stood.
      a.unit_1 = last.getColumn(0).getInt64();
      a.unit_2 = last.getColumn(1).getInt64();
    }
    if (a.first_in_first_out) {
      // The lots still open: what earlier incoming movements hold after what was drawn on them.
      Statement lots(
          db_,
          "SELECT id, operation_kind, operation_id, quantity - drawn, value_1 - drawn_1, value_2 - "
          "drawn_2 FROM (SELECT m.id, m.operation_kind, m.operation_id, m.quantity, m.effective_at, "
          "v.value_1, v.value_2, (SELECT coalesce(sum(d.quantity), 0) FROM stock_lot_allocations d "
          "WHERE d.lot_movement_id = m.id) AS drawn, (SELECT coalesce(sum(d.value_1), 0) FROM "
          "stock_lot_allocations d WHERE d.lot_movement_id = m.id) AS drawn_1, (SELECT "
          "coalesce(sum(d.value_2), 0) FROM stock_lot_allocations d WHERE d.lot_movement_id = m.id) "
          "AS drawn_2 FROM stock_movements m JOIN stock_movement_values v ON v.movement_id = m.id "
          "WHERE m.article_id = ? AND m.effective_at < ? AND m.quantity > 0 AND m.operation_kind <> "
          "?) WHERE quantity > drawn ORDER BY effective_at, id");
      // With the later draws already cleared, the stored ones are exactly those made before from_.
      // A receipt of 10 worth 1000 with 4 drawn for 400 comes back as a lot of 6 worth 600.
      ids::bind(lots, 1, id);
      lots.bind(2, from_);
      lots.bind(3, static_cast<std::int64_t>(OperationKind::location_transfer));
      while (lots.executeStep()) {
        a.lots.push_back({lots.getColumn(0).getInt64(), key_of(lots.getColumn(1), lots.getColumn(2)),
                          lots.getColumn(3).getInt64(), lots.getColumn(4).getInt64(),
                          lots.getColumn(5).getInt64()});
      }
    }
    return a;
  }

  // The value of `quantity` of the stock at its average cost (past the stock, at the last unit cost).
  [[nodiscard]] std::pair<std::int64_t, std::int64_t> at_average(const ArticleCosts& a,
                                                                 std::int64_t quantity) const {
    // With no stock there is no average to take; this also keeps zero and negative quantities out
    // of the division below.
    if (a.quantity <= 0) return {share(a.unit_1, quantity, units_), share(a.unit_2, quantity, units_)};
    // Taking everything takes the exact remaining value, so no cents stay behind on an empty
    // stock. Only the excess is priced at the last unit cost.
    if (quantity >= a.quantity) {
      return {a.value_1 + share(a.unit_1, quantity - a.quantity, units_),
              a.value_2 + share(a.unit_2, quantity - a.quantity, units_)};
    }
    // Of 3 worth 1000, taking 1 gives 333 and leaves 667 for the other 2.
    return {share(a.value_1, quantity, a.quantity), share(a.value_2, quantity, a.quantity)};
  }

  // Works out the value of stock leaving, as positive amounts; operation() turns the sign. It
  // shortens the lots it draws on but leaves the article's totals to settle().
  Valued outgoing(OperationKind kind, ArticleCosts& a, std::int64_t taken) {
    Valued v;
    if (kind == OperationKind::location_transfer || !a.first_in_first_out) {
      // Records the stock the average was taken from, before this movement changes it. A transfer
      // stores no basis, and its lots stay as they are.
      if (kind != OperationKind::location_transfer) v.basis = CostValues{a.quantity, a.value_1, a.value_2};
      std::tie(v.value_1, v.value_2) = at_average(a, taken);
      return v;
    }
    std::int64_t left = taken;
    // Empties the oldest lot before touching the next. With lots of 4 worth 400 and 10 worth 1200,
    // taking 6 draws 400 and then 240, 640 in total, and leaves a lot of 8 worth 960.
    while (left > 0 && !a.lots.empty()) {
      Lot& lot = a.lots.front();
      const std::int64_t q = std::min(left, lot.quantity);
      // Each part is a share of what the lot still has, so its last draw takes the exact
      // remainder: of 3 worth 1000, a draw of 1 takes 333 and a later draw of 2 takes 667.
      const CostValues drawn{q, share(lot.value_1, q, lot.quantity), share(lot.value_2, q, lot.quantity)};
      v.lots.push_back({lot.source, static_cast<std::uint32_t>(lot.movement), drawn});
      v.value_1 += drawn.value_1;
      v.value_2 += drawn.value_2;
      lot.quantity -= q;
      lot.value_1 -= drawn.value_1;
      lot.value_2 -= drawn.value_2;
      left -= q;
      if (lot.quantity == 0) a.lots.pop_front();
    }
    // Beyond every lot (stock gone negative): at the last unit cost.
    v.value_1 += share(a.unit_1, left, units_);
    v.value_2 += share(a.unit_2, left, units_);
    return v;
  }

  // Values one operation in two passes, outgoing rows first, because what a production makes is
  // worth what its components were worth. Each row is settled once, by the pass that matches its
  // sign.
  void operation(const OperationKey& key, const std::vector<LedgerRow>& rows) {
    std::vector<Valued> valued(rows.size());
    std::int64_t drawn_1 = 0;
    std::int64_t drawn_2 = 0;
    std::int64_t produced = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].quantity >= 0) {
        produced += rows[i].quantity;
        continue;
      }
      ArticleCosts& a = article(rows[i].article_id);
      valued[i] = outgoing(key.kind, a, -rows[i].quantity);
      drawn_1 += valued[i].value_1;
      drawn_2 += valued[i].value_2;
      // Negated after the sums are taken, so drawn_1 and drawn_2 stay positive while settle() can
      // simply add.
      valued[i].value_1 = -valued[i].value_1;
      valued[i].value_2 = -valued[i].value_2;
      settle(a, rows[i], valued[i]);
    }
    std::int64_t processing = 0;
    if (key.kind == OperationKind::production) {
      Statement q(db_, "SELECT cost FROM stock_processing_costs WHERE kind = ? AND id = ?");
      bind_key(q, 1, key);
      // A production without a stored processing cost has none, and its two values then differ
      // only as far as its components' do.
      if (q.executeStep()) processing = q.getColumn(0).getInt64();
    }
    // A production's products share its components' values, and its processing, by quantity; the last
    // takes what rounding left.
    std::int64_t shared = 0;
    std::int64_t given_1 = 0;
    std::int64_t given_2 = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const LedgerRow& row = rows[i];
      if (row.quantity < 0) continue;
      ArticleCosts& a = article(row.article_id);
      Valued& v = valued[i];
      if (row.quantity == 0) {
        // Nothing moves, nothing is worth anything.
      } else if (key.kind == OperationKind::production) {
        // Each product gets the running share minus what was already given. With 1000 drawn and
        // products of 1 and 2, the first gets 333 and the second 1000 - 333 = 667; with 100 of
        // processing, the second values are 367 and 733.
        shared += row.quantity;
        v.value_1 = share(drawn_1, shared, produced) - given_1;
        v.value_2 = share(drawn_2 + processing, shared, produced) - given_2;
        given_1 += v.value_1;
        given_2 += v.value_2;
      } else if (key.kind == OperationKind::supplier_receipt) {
        // The unit cost is scaled by units_ before rounding, to keep fractions of a cent. With
        // units_ at 1000, 2000 received at 0.125 gives 12500, then 12500 * 2000 / 1000000 = 25
        // cents; rounding the price to 13 cents first would give 26. Without a unit cost, the last
        // known one serves.
        const std::int64_t cost = row.unit_cost
                                      ? std::llround(*row.unit_cost * 100.0 * static_cast<double>(units_))
                                      : a.unit_1 * units_;
        v.value_1 = share(cost, row.quantity, units_ * units_);
        v.value_2 = v.value_1;
      } else {
        // Other arrivals leave the average about where it was. A transfer that took out the whole
        // stock comes back in at the last unit cost, which settle() keeps when the quantity
        // reaches zero.
        std::tie(v.value_1, v.value_2) = at_average(a, row.quantity);
      }
      // The lot opens with the value just computed and goes to the back of the queue, so later
      // operations draw on it after the older lots.
      if (row.quantity > 0 && a.first_in_first_out && opens_lot(key.kind))
        a.lots.push_back({row.id, key, row.quantity, v.value_1, v.value_2});
      // Rows of zero quantity are settled too, so they also get a values row.
      settle(a, row, v);
    }
  }

  // Adds the movement to the article's stock and writes its values, with the stock over all locations
  // that it leaves (the movements list's balance).
  void settle(ArticleCosts& a, const LedgerRow& row, const Valued& v) {
    a.quantity += row.quantity;
    a.value_1 += v.value_1;
    a.value_2 += v.value_2;
    // At zero or below there is nothing to divide by, so the last unit costs stand.
    if (a.quantity > 0) {
      a.unit_1 = share(a.value_1, units_, a.quantity);
      a.unit_2 = share(a.value_2, units_, a.quantity);
    }
    value_.reset();
    value_.bind(1, row.id);
    value_.bind(2, v.value_1);
    value_.bind(3, v.value_2);
    value_.bind(4, a.unit_1);
    value_.bind(5, a.unit_2);
    if (v.basis) {
      value_.bind(6, v.basis->quantity);
      value_.bind(7, v.basis->value_1);
      value_.bind(8, v.basis->value_2);
    } else {
      // Nulls are bound explicitly, as the basis of an earlier movement would otherwise remain in
      // the statement. operation_costs takes a null here to mean no weighted basis.
      value_.bind(6);
      value_.bind(7);
      value_.bind(8);
    }
    value_.bind(9, a.quantity);
    value_.exec();
    // Numbers the draws in the order the lots were used, which operation_costs follows when
    // reading them back.
    std::int64_t position = 0;
    for (const LotAllocation& lot : v.lots) {
      allocation_.reset();
      allocation_.bind(1, row.id);
      allocation_.bind(2, position++);
      allocation_.bind(3, static_cast<std::int64_t>(lot.lot_movement));
      allocation_.bind(4, lot.drawn.quantity);
      allocation_.bind(5, lot.drawn.value_1);
      allocation_.bind(6, lot.drawn.value_2);
      allocation_.exec();
    }
  }

  SQLite::Database& db_;
  // Movements at this moment and later are valued again; earlier ones are taken as they stand.
  std::int64_t from_;
  // How many counts of a stored quantity make one whole unit, the unit that unit costs refer to.
  std::int64_t units_;
  Statement value_, allocation_;
  std::unordered_map<std::uint32_t, ArticleCosts> articles_;
  std::unordered_map<std::uint32_t, std::pair<std::int64_t, bool>> known_;  // unit cost, produced
  bool has_past_ = true;
};

}  // namespace

// A null stale_from, or no state row, means there is nothing to do. The mark is cleared after the
// run has finished, so a run that throws does not reach the clearing.
void bring_costs_up_to_date(SQLite::Database& db) {
  Statement state(db, "SELECT stale_from, units FROM stock_valuation_state WHERE id = 1");
  if (!state.executeStep() || state.getColumn(0).isNull()) return;
  Costing(db, state.getColumn(0).getInt64(), state.getColumn(1).getInt64()).run();
  db.exec("UPDATE stock_valuation_state SET stale_from = NULL WHERE id = 1");
}

void bring_costs_up_to_date(Database& db) {
  {
    // A plain read decides first, so nothing is written when costs are current. The inner block
    // ends this statement before the write begins, and the call inside the write reads the mark
    // again.
    Statement state(db.sql(), "SELECT stale_from IS NULL FROM stock_valuation_state WHERE id = 1");
    if (!state.executeStep() || state.getColumn(0).getInt() == 1) return;
  }
  db.write([&] { bring_costs_up_to_date(db.sql()); });
}

// Returns the operation's movements in entry order with their stored values and, for first in,
// first out outflows, the lots they drew on. It computes nothing: a movement not yet valued shows
// zeros.
std::vector<MovementCost> operation_costs(Database& db, const OperationKey& key) {
  Statement q(
      db.sql(),
      "SELECT m.id, m.article_id, m.location_id, m.quantity, coalesce(v.value_1, 0), coalesce(v.value_2, "
      "0), coalesce(v.unit_cost_1_after, 0), coalesce(v.unit_cost_2_after, 0), v.basis_quantity, "
      "v.basis_value_1, v.basis_value_2 FROM stock_movements m LEFT JOIN stock_movement_values v ON "
      "v.movement_id = m.id WHERE m.operation_kind = ? AND m.operation_id = ? ORDER BY m.id");
  bind_key(q, 1, key);
  std::vector<MovementCost> out;
  std::unordered_map<std::int64_t, std::size_t> at;
  while (q.executeStep()) {
    MovementCost m;
    m.movement = ids::of(q.getColumn(0));
    m.article_id = ids::of(q.getColumn(1));
    m.location_id = ids::of(q.getColumn(2));
    m.quantity = q.getColumn(3).getInt64();
    m.value_1 = q.getColumn(4).getInt64();
    m.value_2 = q.getColumn(5).getInt64();
    m.unit_cost_1_after = q.getColumn(6).getInt64();
    m.unit_cost_2_after = q.getColumn(7).getInt64();
    if (!q.getColumn(8).isNull()) {
      m.weighted_basis =
          CostValues{q.getColumn(8).getInt64(), q.getColumn(9).getInt64(), q.getColumn(10).getInt64()};
    }
    // Remembers where each movement landed in the result, so the second query can attach its lots.
    // Both queries filter on the same operation, so the lookup finds each id.
    at[q.getColumn(0).getInt64()] = out.size();
    out.push_back(m);
  }
  Statement lots(
      db.sql(),
      "SELECT a.movement_id, l.operation_kind, l.operation_id, a.lot_movement_id, a.quantity, "
      "a.value_1, a.value_2 FROM stock_movements m JOIN stock_lot_allocations a ON a.movement_id = "
      "m.id JOIN stock_movements l ON l.id = a.lot_movement_id WHERE m.operation_kind = ? AND "
      "m.operation_id = ? ORDER BY a.movement_id, a.position");
  bind_key(lots, 1, key);
  while (lots.executeStep()) {
    out[at.at(lots.getColumn(0).getInt64())].lots.push_back(
        {key_of(lots.getColumn(1), lots.getColumn(2)), ids::of(lots.getColumn(3)),
         CostValues{lots.getColumn(4).getInt64(), lots.getColumn(5).getInt64(),
                    lots.getColumn(6).getInt64()}});
  }
  return out;
}

// Looks from the other side: who drew on the lots this operation opened, in time order. There is
// one entry per draw, so a movement that used two of its lots appears twice. The count of earlier
// movements gives the consumer's position within its own operation, starting at 0.
std::vector<LotConsumer> lot_consumers(Database& db, const OperationKey& key) {
  Statement q(
      db.sql(),
      "SELECT c.operation_kind, c.operation_id, c.effective_at, (SELECT count(*) FROM stock_movements "
      "o WHERE o.operation_kind = c.operation_kind AND o.operation_id = c.operation_id AND o.id < "
      "c.id), c.article_id, c.location_id, a.quantity, a.value_1, a.value_2 FROM stock_movements l "
      "JOIN stock_lot_allocations a ON a.lot_movement_id = l.id JOIN stock_movements c ON c.id = "
      "a.movement_id WHERE l.operation_kind = ? AND l.operation_id = ? ORDER BY c.effective_at, c.id, "
      "a.position");
  bind_key(q, 1, key);
  std::vector<LotConsumer> out;
  while (q.executeStep()) {
    out.push_back(
        {key_of(q.getColumn(0), q.getColumn(1)), q.getColumn(2).getInt64(), ids::of(q.getColumn(3)),
         ids::of(q.getColumn(4)), ids::of(q.getColumn(5)),
         CostValues{q.getColumn(6).getInt64(), q.getColumn(7).getInt64(), q.getColumn(8).getInt64()}});
  }
  return out;
}

// Sets the cost, replacing an earlier one. The costing reads it while valuing the production, so a
// cost written after that counts once the operation is valued again.
void record_processing_cost(SQLite::Database& db, const OperationKey& key, std::int64_t cents) {
  Statement q(
      db,
      "INSERT INTO stock_processing_costs (kind, id, cost) VALUES (?, ?, ?) ON CONFLICT (kind, id) DO "
      "UPDATE SET cost = excluded.cost");
  bind_key(q, 1, key);
  q.bind(3, cents);
  q.exec();
}

// An operation without a stored cost gives 0, the same as one stored as 0.
std::int64_t processing_cost(Database& db, const OperationKey& key) {
  Statement q(db.sql(), "SELECT cost FROM stock_processing_costs WHERE kind = ? AND id = ?");
  bind_key(q, 1, key);
  return q.executeStep() ? q.getColumn(0).getInt64() : 0;
}

std::vector<OperationKey> adjustments_caused_by(Database& db, const OperationKey& key) {
  return caused_adjustments(db.sql(), key);
}

}  // namespace peer::store
