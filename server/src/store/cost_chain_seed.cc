/*
 * Builds three stretches of demo stock history for the cost screens to trace. Each chain looks up
 * its articles by description or code, writes receipts or counts, productions and shipments
 * through one ChainWriter at growing times, and gives up when an article it needs is missing.
 * Components are drawn in exactly the quantity they were brought in, and what is produced is
 * shipped whole. The ledger is valued once at the end, when the movements and the processing costs
 * are all in place.
 */
#include "store/cost_chain_seed.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/ids.h"
#include "store/stock_ledger.h"

namespace peer::store {

namespace {

using SQLite::Statement;

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
// 2 November 2020, 08:00 UTC: before the demo's first movement.
constexpr std::int64_t kChainStartMs = 1'604'304'000'000;
// Quantities here carry three decimals, so 100 pieces of cream are stored as 100 * 1000 = 100000.
constexpr std::int64_t kUnit = 1000;
constexpr std::uint32_t kLocation = 1;
constexpr std::int64_t kCreamPieces = 100;
constexpr std::size_t kSamples = 30;
constexpr std::size_t kSampleComponents = 10;
constexpr std::size_t kGlycerinLots = 300;

// The condition is pasted into the SQL, so it must be a fixed fragment with one placeholder, which
// takes the text. When several articles match, the lowest id wins, which keeps the choice stable
// between runs.
std::optional<std::uint32_t> article_where(SQLite::Database& db, const std::string& condition,
                                           const std::string& text) {
  Statement q(db, "SELECT id FROM articles WHERE " + condition + " ORDER BY id LIMIT 1");
  q.bind(1, text);
  if (!q.executeStep()) return std::nullopt;
  return ids::of(q.getColumn(0));
}

class ChainWriter {
 public:
  explicit ChainWriter(SQLite::Database& db) : db_(db), writer_(db) {}

  // Returns the key it gave the operation, because a production's processing cost is attached to
  // that key afterwards.
  OperationKey record(OperationKind kind, std::int64_t at_ms, std::vector<Movement> movements,
                      const std::string& notes = "") {
    Operation op;
    op.key = {next_id(kind), kind};
    op.effective_at_ms = at_ms;
    op.notes = notes;
    op.movements = std::move(movements);
    writer_.record(op);
    return op.key;
  }

 private:
  // Operations are numbered separately within each kind: if the highest production is 41 the next
  // is 42, and the first of a kind gets 1. The aggregate yields a row even for an empty table, so
  // the step needs no check.
  std::uint64_t next_id(OperationKind kind) {
    Statement q(db_, "SELECT coalesce(max(id), 0) FROM stock_operations WHERE kind = ?");
    q.bind(1, static_cast<std::int64_t>(kind));
    q.executeStep();
    return static_cast<std::uint64_t>(q.getColumn(0).getInt64()) + 1;
  }

  SQLite::Database& db_;
  LedgerWriter writer_;
};

// The cream's production leaves lots of its own, and so does its bulk: both are traced by lot.
void trace_lots(SQLite::Database& db, std::uint32_t article_id) {
  // OR REPLACE lets this rule take the place of one that conflicts with it instead of failing the
  // insert.
  Statement q(db,
              "INSERT OR REPLACE INTO stock_costing_rules (article_id, first_in_first_out) VALUES (?, 1)");
  ids::bind(q, 1, article_id);
  q.exec();
}

struct Component {
  std::uint32_t article_id = 0;
  // Already in stored units, so it is multiplied by the number of pieces alone and not by kUnit as
  // well.
  std::int64_t per_piece = 0;
};

void cream_chain(SQLite::Database& db, ChainWriter& chain) {
  const auto cream = article_where(db, "description = ?", "Crema viso idratante 50 ml");
  if (!cream) return;
  // Its main bill, the first.
  Statement lines(db,
                  "SELECT l.component_id, l.quantity FROM article_bom_lines l JOIN article_boms b ON b.id = "
                  "l.bom_id WHERE b.article_id = ? AND b.id = (SELECT min(id) FROM article_boms WHERE "
                  "article_id = ?) ORDER BY l.position");
  ids::bind(lines, 1, *cream);
  ids::bind(lines, 2, *cream);
  std::vector<Component> components;
  while (lines.executeStep())
    components.push_back({ids::of(lines.getColumn(0)), lines.getColumn(1).getInt64()});
  // Without a bill there is nothing to draw, so the function leaves before it touches the costing
  // rules.
  if (components.empty()) return;
  // The bulk is optional: if it is not found, its share of the bill is counted in with the other
  // components.
  const auto bulk = article_where(db, "description LIKE ? || '%'", "Bulk crema viso idratante");
  trace_lots(db, *cream);
  if (bulk) trace_lots(db, *bulk);

  // The bulk comes from a receipt of its own, in two lines at two prices: two lots of one receipt, which
  // the production reaches by two paths. The rest of the bill comes from one count: bought articles
  // are received as supplier receipts, which the demo's orders are made of, so the chain keeps out of
  // them. The production reaches that count by as many paths as it has lots, and draws exactly what
  // both brought.
  std::vector<Movement> counted;
  std::int64_t at = kChainStartMs;
  for (const Component& c : components) {
    const std::int64_t quantity = c.per_piece * kCreamPieces;
    if (bulk && c.article_id == *bulk) {
      // The second line takes the remainder rather than another half, so an odd quantity loses
      // nothing: 5001 splits into 2500 and 2501.
      const std::int64_t first_line = quantity / 2;
      chain.record(OperationKind::supplier_receipt, at,
                   {{c.article_id, kLocation, first_line, 4.1},
                    {c.article_id, kLocation, quantity - first_line, 4.3}});
    } else {
      counted.push_back({c.article_id, kLocation, quantity, std::nullopt});
    }
  }
  // The count falls an hour after the bulk's receipt and well before the production of the next
  // day, so the lots exist by the time they are drawn.
  if (!counted.empty()) chain.record(OperationKind::manual_adjustment, at + kHourMs, counted, "magazzino");
  at += kDayMs;
  std::vector<Movement> production;
  production.reserve(components.size() + 1);
  for (const Component& c : components)
    production.push_back({c.article_id, kLocation, -c.per_piece * kCreamPieces, std::nullopt});
  // Negative movements take the components out and this positive one brings the finished cream in,
  // all within one operation, which is what links the cream's cost to its components.
  production.push_back({*cream, kLocation, kCreamPieces * kUnit, std::nullopt});
  const OperationKey made = chain.record(OperationKind::production, at, production);
  record_processing_cost(db, made, 4500);
  // Ships the 100 pieces made the day before, so the chain adds nothing to the cream's final
  // stock.
  chain.record(OperationKind::customer_shipment, at + kDayMs,
               {{*cream, kLocation, -kCreamPieces * kUnit, std::nullopt}});
}

// Thirty samples ("Campioncino crema viso 2 ml", ...): the last articles of the face care line, renamed.
std::vector<std::uint32_t> samples(SQLite::Database& db) {
  // Ten names by three sizes give thirty different descriptions. The name follows i % 10 and the
  // size i / 10, so i = 12 becomes "Campioncino detergente viso 3 ml".
  static constexpr std::array<const char*, 10> kNames = {
      "crema viso",  "siero antietà",   "detergente viso", "contorno occhi",   "maschera purificante",
      "crema notte", "acqua micellare", "crema mani",      "latte detergente", "tonico viso"};
  static constexpr std::array<const char*, 3> kSizes = {"2 ml", "3 ml", "5 ml"};
  Statement q(db, "SELECT id FROM articles WHERE code LIKE 'PFV%' ORDER BY id DESC LIMIT ?");
  q.bind(1, static_cast<std::int64_t>(kSamples));
  std::vector<std::uint32_t> out;
  while (q.executeStep()) out.push_back(ids::of(q.getColumn(0)));
  // Checked before the first rename, so a data set with fewer than thirty such articles keeps its
  // descriptions.
  if (out.size() < kSamples) return {};
  Statement rename(db, "UPDATE articles SET description = ? WHERE id = ?");
  for (std::size_t i = 0; i < out.size(); ++i) {
    // SQLite takes new bindings only on a reset statement, so the reset comes before the values of
    // each round.
    rename.reset();
    rename.bind(1, std::string("Campioncino ") + kNames[i % kNames.size()] + " " + kSizes[i / kNames.size()]);
    ids::bind(rename, 2, out[i]);
    rename.exec();
  }
  return out;
}

void sample_chain(SQLite::Database& db, ChainWriter& chain) {
  const std::vector<std::uint32_t> products = samples(db);
  if (products.empty()) return;
  // Ten packaging components, the first of their families.
  static constexpr std::array<const char*, kSampleComponents> kFamilies = {"FLA", "TAP", "AST", "ETI", "CAR",
                                                                           "FOG", "BLI", "FES", "CAV", "BUL"};
  std::vector<Movement> received;
  std::vector<Movement> drawn;
  for (const char* family : kFamilies) {
    const auto id = article_where(db, "code LIKE ? || '%'", family);
    // No operation has been recorded at this point, so a missing family leaves the chain out as a
    // whole rather than half written.
    if (!id) return;
    const std::int64_t quantity = 60 * kUnit;
    received.push_back({*id, kLocation, quantity, std::nullopt});
    drawn.push_back({*id, kLocation, -quantity, std::nullopt});
  }
  // A week after the cream chain starts; the production follows one day later and the shipment two
  // days later.
  const std::int64_t at = kChainStartMs + 7 * kDayMs;
  chain.record(OperationKind::manual_adjustment, at, received, "magazzino");
  std::vector<Movement> production = drawn;
  std::vector<Movement> shipped;
  for (std::size_t i = 0; i < products.size(); ++i) {
    // Each sample gets a quantity of its own, from 10 pieces for the first to 39 for the last, 735
    // in all.
    const std::int64_t quantity = static_cast<std::int64_t>(10 + i) * kUnit;
    production.push_back({products[i], kLocation, quantity, std::nullopt});
    shipped.push_back({products[i], kLocation, -quantity, std::nullopt});
  }
  const OperationKey made = chain.record(OperationKind::production, at + kDayMs, production);
  record_processing_cost(db, made, 12000);
  chain.record(OperationKind::customer_shipment, at + 2 * kDayMs, shipped);
}

// A shipment of glycerin, right after its three hundredth receipt, that takes all of the first 299 and
// half of the last.
void glycerin_shipment(SQLite::Database& db, ChainWriter& chain) {
  const auto glycerin = article_where(db, "description = ?", "Glicerina vegetale");
  if (!glycerin) return;
  Statement lots(db,
                 "SELECT quantity, effective_at, operation_kind FROM stock_movements WHERE article_id = ? "
                 "ORDER BY effective_at, id LIMIT ?");
  ids::bind(lots, 1, *glycerin);
  // One row more than the lots needed: the extra one only tells when the next receipt arrives.
  lots.bind(2, static_cast<std::int64_t>(kGlycerinLots + 1));
  std::vector<std::int64_t> quantities;
  std::int64_t last_at = 0;
  std::int64_t next_at = 0;
  while (lots.executeStep()) {
    const bool receipt = lots.getColumn(2).getInt() == static_cast<int>(OperationKind::supplier_receipt);
    // The first movements must all be incoming supplier receipts, the extra one included. Anything
    // else among them would change which lots the shipment draws, so nothing is recorded.
    if (!receipt || lots.getColumn(0).getInt64() <= 0) return;
    if (quantities.size() == kGlycerinLots) {
      next_at = lots.getColumn(1).getInt64();
      break;
    }
    quantities.push_back(lots.getColumn(0).getInt64());
    last_at = lots.getColumn(1).getInt64();
  }
  if (quantities.size() < kGlycerinLots) return;
  // With 300 lots of 1000 each this takes 299 * 1000 + 500 = 299500, which ends the draw in the
  // middle of the last lot.
  std::int64_t taken = quantities.back() / 2;
  for (std::size_t i = 0; i + 1 < quantities.size(); ++i) taken += quantities[i];
  const std::int64_t at = last_at + 60'000;
  // The shipment is set one minute after the last receipt. If the next one is not later than that,
  // the shipment would no longer fall between the two, so it is left out; zero means that no
  // further receipt exists.
  if (next_at != 0 && at >= next_at) return;
  chain.record(OperationKind::customer_shipment, at, {{*glycerin, kLocation, -taken, std::nullopt}});
}

}  // namespace

// The chains share one writer, and the valuation comes last so that a single pass covers all of
// them.
void seed_cost_chains(SQLite::Database& db) {
  ChainWriter chain(db);
  cream_chain(db, chain);
  sample_chain(db, chain);
  glycerin_shipment(db, chain);
  bring_costs_up_to_date(db);
}

}  // namespace peer::store
