#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

// The stock ledger: every stock-changing event is an operation with signed movements per article and
// location; the balances per article and location, and per article over all locations, are written in
// the same transaction. Other areas record their operations here and never write these tables.
// Quantities count units of 10^-quantity_scale.
namespace peer::store {

enum class OperationKind : std::uint8_t {
  supplier_receipt = 1,
  manual_adjustment = 2,
  automatic_adjustment = 3,
  production = 4,
  customer_shipment = 5,
  location_transfer = 6,
};

struct OperationKey {
  std::uint64_t id = 0;  // unique per kind
  OperationKind kind = OperationKind::manual_adjustment;
  bool operator==(const OperationKey&) const = default;
};

struct Movement {
  std::uint32_t article_id = 0;
  std::uint32_t location_id = 0;    // 0: no location
  std::int64_t quantity = 0;        // positive enters stock, negative leaves it
  std::optional<double> unit_cost;  // euro, for receipts
};

struct Operation {
  OperationKey key;
  std::int64_t effective_at_ms = 0;  // UTC
  std::string notes;
  std::optional<std::uint32_t> target_id;    // the document behind it (receipt, shipment, production)
  std::optional<std::uint32_t> user_id;      // who recorded it
  std::optional<std::uint32_t> supplier_id;  // a receipt's supplier
  std::string supplier_name;                 // its business name as the receipt gives it
  std::vector<Movement> movements;
};

// One movement as the ledger keeps it.
struct LedgerMovement {
  OperationKey operation;
  std::int64_t effective_at_ms = 0;
  std::uint32_t effective_date = 0;  // packed date
  std::uint32_t article_id = 0;
  std::uint32_t location_id = 0;
  std::int64_t quantity = 0;
  std::optional<double> unit_cost;
};

class StockLedger {
 public:
  explicit StockLedger(Database& db) : db_(db) {}

  // Records a new operation (refused when its key exists, an article is unknown or it names no movement).
  // Where an outgoing movement draws more than its location holds, an automatic adjustment caused by
  // the operation first brings the stock there up to what it needs. The costs follow at once.
  void record(const Operation& operation);
  // Replaces a stored operation's data and movements, the balances following.
  void replace(const Operation& operation);
  // Removes an operation and undoes its movements (refused when it is not stored).
  void remove(const OperationKey& key);
  // The write on its own, for a caller that already runs a transaction (another area's mutation).
  void record_in_transaction(const Operation& operation);
  void remove_in_transaction(const OperationKey& key);

  [[nodiscard]] std::optional<Operation> operation(const OperationKey& key) const;
  // The article's stock over all locations at the end of a packed date (0: now).
  [[nodiscard]] std::int64_t quantity_at(std::uint32_t article_id, std::uint32_t packed_date = 0) const;
  // The article's stock at one location now.
  [[nodiscard]] std::int64_t quantity_at_location(std::uint32_t article_id, std::uint32_t location_id) const;
  // The article's movements from the oldest.
  [[nodiscard]] std::vector<LedgerMovement> movements(std::uint32_t article_id) const;
  [[nodiscard]] bool has_movements(std::uint32_t article_id) const;
  // The quantity on open supplier orders (the orders area keeps it current).
  void set_ordered_quantity(std::uint32_t article_id, std::int64_t quantity);
  [[nodiscard]] std::int64_t ordered_quantity(std::uint32_t article_id) const;
  // Whether any article has stock (not zero) at the location.
  [[nodiscard]] bool location_holds_stock(std::uint32_t location_id) const;
  // The article's stock per location at the end of a packed date; locations that net to zero are left out.
  [[nodiscard]] std::map<std::uint32_t, std::int64_t> quantities_by_location_at(
      std::uint32_t article_id, std::uint32_t packed_date) const;
  // The id that a new operation of the kind takes: one above the largest stored.
  [[nodiscard]] std::uint64_t next_operation_id(OperationKind kind) const;

 private:
  Database& db_;
};

// Records new operations on a connection whose transaction the caller runs (the demo seed records
// thousands with one writer).
class LedgerWriter {
 public:
  explicit LedgerWriter(SQLite::Database& db);
  void record(const Operation& operation);
  void add_to_balances(std::uint32_t article_id, std::uint32_t location_id, std::int64_t quantity);

 private:
  SQLite::Statement stored_, article_, operation_, movement_, balance_, total_;
};

// The packed date (year << 9 | month << 5 | day) of a UTC moment, and the UTC midnight of one.
[[nodiscard]] std::uint32_t packed_date_of(std::int64_t epoch_ms);
[[nodiscard]] std::int64_t epoch_ms_of(std::uint32_t packed_date);

// --- An operation's details: its movements in the article's history, its cause, its count ---

// One movement of an operation with the article's stock over all locations right after it.
struct OperationMovement {
  std::uint32_t article_id = 0;
  std::uint32_t location_id = 0;  // 0: no location
  std::int64_t quantity = 0;
  std::int64_t global_quantity_after = 0;
  std::optional<double> unit_cost;
};

// The physical quantity a manual adjustment counted at one location.
struct StocktakeCount {
  std::uint32_t location_id = 0;
  std::int64_t quantity = 0;
};

// The operation's movements in their order (empty when it is not stored).
[[nodiscard]] std::vector<OperationMovement> operation_movements(Database& db, const OperationKey& key);
// The operation that required this one (an automatic adjustment's cause).
[[nodiscard]] std::optional<OperationKey> operation_cause(Database& db, const OperationKey& key);
[[nodiscard]] std::vector<StocktakeCount> stocktake_counts(Database& db, const OperationKey& key);
// Writes on a connection whose transaction the caller runs; the operation must be stored.
void record_operation_cause(SQLite::Database& db, const OperationKey& key, const OperationKey& cause);
void record_stocktake_count(SQLite::Database& db, const OperationKey& key, const StocktakeCount& count);
// Names the document behind a stored operation (a seeded shipment that becomes its order's shipment).
void set_operation_target(SQLite::Database& db, const OperationKey& key,
                          std::optional<std::uint32_t> target_id);

// --- Costs: what every movement is worth, and where that came from ---
//
// The values follow the movements in time order, per article: purchased articles (those without a bill
// of materials) leave stock first in, first out, drawing on lots that receipts, positive adjustments and
// productions open; produced articles (with a bill) leave at the weighted average of their stock. A
// production's products take the base value of its components, and their processed value plus the
// production's processing cost, shared by quantity. Transfers move stock at its average cost without
// touching the lots. Any change of a movement, written through the ledger or straight into its tables,
// marks the values stale from its moment; `bring_costs_up_to_date` values again from there (a back-dated
// operation revalues every later movement). Money counts cents.

// The base (1) and processed (2) values of a quantity.
struct CostValues {
  std::int64_t quantity = 0;
  std::int64_t value_1 = 0;
  std::int64_t value_2 = 0;
};

// The part of an earlier incoming movement (a lot) that an outgoing movement drew on.
struct LotAllocation {
  OperationKey source;
  std::uint32_t lot_movement = 0;
  CostValues drawn;
};

// One movement of an operation with its costing.
struct MovementCost {
  std::uint32_t movement = 0;  // its row in the ledger
  std::uint32_t article_id = 0;
  std::uint32_t location_id = 0;
  std::int64_t quantity = 0;
  std::int64_t value_1 = 0;
  std::int64_t value_2 = 0;
  std::int64_t unit_cost_1_after = 0;  // cents per whole unit of the article, right after the movement
  std::int64_t unit_cost_2_after = 0;
  std::optional<CostValues> weighted_basis;  // the stock it was valued on at the weighted average
  std::vector<LotAllocation> lots;           // the lots it drew on, oldest first
};

// A later movement that drew on one of an operation's lots.
struct LotConsumer {
  OperationKey consumer;
  std::int64_t effective_at_ms = 0;
  std::uint32_t ordinal = 0;  // the consuming movement's place in its operation
  std::uint32_t article_id = 0;
  std::uint32_t location_id = 0;
  CostValues drawn;
};

// Values every movement from the moment the values went stale (nothing when they are current). Runs in
// the caller's transaction.
void bring_costs_up_to_date(SQLite::Database& db);
// The same in a transaction of its own, for readers.
void bring_costs_up_to_date(Database& db);
// The operation's movements in their order with their costs (the costs must be current).
[[nodiscard]] std::vector<MovementCost> operation_costs(Database& db, const OperationKey& key);
[[nodiscard]] std::vector<LotConsumer> lot_consumers(Database& db, const OperationKey& key);
// A production's processing cost in cents (0 when none is recorded); writes in the caller's transaction.
void record_processing_cost(SQLite::Database& db, const OperationKey& key, std::int64_t cents);
[[nodiscard]] std::int64_t processing_cost(Database& db, const OperationKey& key);
// The automatic adjustments recorded because this operation drew beyond a location's stock.
[[nodiscard]] std::vector<OperationKey> adjustments_caused_by(Database& db, const OperationKey& key);

}  // namespace peer::store
