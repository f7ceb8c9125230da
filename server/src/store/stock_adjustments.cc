/*
 * Turns a physical count into stock ledger operations and reads back the counts behind one. record
 * validates the whole request against the known articles and the given locations, then, inside one
 * database write, compares each article's counts with its stock on that date and records the
 * differences as a single operation. The counts go to stock_adjustment_counts under the
 * operation's id, which is how stocktake_locations finds them.
 */
#include "store/stock_adjustments.h"

#include <chrono>
#include <map>
#include <set>
#include <unordered_map>

#include "store/articles.h"
#include "store/ids.h"
#include "store/stock_ledger.h"

namespace peer::store {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// The year sits above bit 9, the month in bits 5 to 8 and the day in bits 0 to 4: 15 March 2024 is
// 2024 * 512 + 3 * 32 + 15 = 1036399. The calendar check also refuses days such as 30 February.
bool valid_packed_date(std::uint32_t packed) {
  using namespace std::chrono;
  const year_month_day ymd{year(static_cast<int>(packed >> 9)), month((packed >> 5) & 15u),
                           day(packed & 31u)};
  return packed != 0 && (packed >> 9) >= 1 && ymd.ok();
}

// Points into the caller's StockCount, which has to outlive it; the code is kept for messages
// raised during the write.
struct Checked {
  const ArticleCount* article = nullptr;
  std::string code;
};

}  // namespace

std::string adjustment_notes(const std::string& user_name) { return "Registrata da: " + user_name; }

std::size_t StockAdjustments::record(const StockCount& count, const std::vector<Location>& locations) {
  if (count.articles.empty()) throw Refusal{"La rettifica non contiene articoli"};
  if (!valid_packed_date(count.packed_date)) throw Refusal{"La data della rettifica non è valida"};
  // Packed dates compare in calendar order because the year is in the highest bits, then the
  // month, then the day.
  if (count.packed_date > count.today)
    throw Refusal{"La data della rettifica non può essere successiva a oggi"};

  std::unordered_map<std::uint32_t, std::string> codes;
  for (const ArticleSearchRow& row : ArticleStore(db_).search_rows()) codes.emplace(row.id, row.code);
  std::map<std::uint32_t, std::string> names;
  for (const Location& l : locations) names.emplace(l.id, l.name);

  // Everything is checked before anything is written, so a refusal names the first fault in the list.
  std::vector<Checked> checked;
  checked.reserve(count.articles.size());
  std::set<std::uint32_t> seen;
  // An article with an empty counts list passes these checks, and its stock at the visible
  // locations is then brought to zero.
  for (const ArticleCount& a : count.articles) {
    const auto code = codes.find(a.article_id);
    if (code == codes.end()) throw Refusal{"Articolo " + std::to_string(a.article_id) + " non trovato"};
    if (!seen.insert(a.article_id).second) throw Refusal{"L'articolo " + code->second + " compare due volte"};
    // Starts afresh for each article, since the same location may be counted for several articles.
    std::set<std::uint32_t> counted;
    for (const LocationCount& c : a.counts) {
      const auto name = names.find(c.location_id);
      if (name == names.end()) throw Refusal{"Ubicazione " + std::to_string(c.location_id) + " non trovata"};
      if (!counted.insert(c.location_id).second)
        throw Refusal{"L'ubicazione " + name->second + " compare due volte per " + code->second};
      if (c.quantity < 0) throw Refusal{"Quantità negativa per " + code->second + " in " + name->second};
    }
    checked.push_back({&a, code->second});
  }

  // The end of the counted day: the count is the stock the day closed with.
  const std::int64_t effective_at = epoch_ms_of(count.packed_date) + kDayMs - 1;
  const std::string notes = adjustment_notes(count.user_name);
  return db_.write([&] {
    const StockLedger ledger(db_);
    LedgerWriter writer(db_.sql());
    SQLite::Statement keep(db_.sql(),
                           "INSERT INTO stock_adjustment_counts (operation_id, position, location_id, "
                           "location_name, quantity) VALUES (?, ?, ?, ?, ?)");
    // Read once inside the write, then advanced locally for each operation recorded.
    std::uint64_t next_id = ledger.next_operation_id(OperationKind::manual_adjustment);
    std::size_t recorded = 0;
    for (const Checked& entry : checked) {
      const ArticleCount& a = *entry.article;
      std::map<std::uint32_t, std::int64_t> target;
      for (const LocationCount& c : a.counts) target[c.location_id] = c.quantity;
      const std::map<std::uint32_t, std::int64_t> stock =
          ledger.quantities_by_location_at(a.article_id, count.packed_date);
      Operation op;
      op.key = {next_id, OperationKind::manual_adjustment};
      op.effective_at_ms = effective_at;
      op.notes = notes;
      op.user_id = count.user_id;
      // Every visible location is set to its count; stock elsewhere (a location no longer listed) stays.
      for (const Location& l : locations) {
        const auto counted = target.find(l.id);
        const auto held = stock.find(l.id);
        // A visible location without a count is taken as zero: with 5000 in stock there, the
        // change is -5000. A count of 12000 against 15000 gives -3000.
        const std::int64_t want = counted == target.end() ? 0 : counted->second;
        const std::int64_t have = held == stock.end() ? 0 : held->second;
        std::int64_t change = 0;
        // Stock below zero can push the difference out of range: the largest 64-bit count against
        // a stock of -1 does not fit.
        if (__builtin_sub_overflow(want, have, &change))
          throw Refusal{"La rettifica di " + entry.code + " in " + l.name +
                        " supera la quantità registrabile"};
        if (change != 0) op.movements.push_back({a.article_id, l.id, change, std::nullopt});
      }
      // An article that already matches uses up no id and leaves no counts behind.
      if (op.movements.empty()) continue;
      writer.record(op);
      std::int64_t position = 0;
      for (const LocationCount& c : a.counts) {
        keep.reset();
        keep.bind(1, static_cast<std::int64_t>(op.key.id));
        keep.bind(2, position++);
        ids::bind(keep, 3, c.location_id);
        // The name is stored as it was at recording, so reading the counts back needs no location
        // list. The lookup cannot fail, as each counted location was checked above.
        keep.bind(4, names.at(c.location_id));
        keep.bind(5, c.quantity);
        keep.exec();
      }
      ++next_id;
      ++recorded;
    }
    return recorded;
  });
}

// Gives an empty list for an operation that has no counts stored.
std::vector<StocktakeLocation> StockAdjustments::stocktake_locations(std::uint64_t operation_id) const {
  SQLite::Statement q(db_.sql(),
                      "SELECT location_id, location_name, quantity FROM stock_adjustment_counts WHERE "
                      "operation_id = ? ORDER BY position");
  q.bind(1, static_cast<std::int64_t>(operation_id));
  std::vector<StocktakeLocation> out;
  while (q.executeStep())
    out.push_back({ids::of(q.getColumn(0)), q.getColumn(1).getString(), q.getColumn(2).getInt64()});
  return out;
}

}  // namespace peer::store
