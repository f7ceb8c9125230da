#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/database.h"

// Physical stock counts: for each article the quantity found at each location on a date. Recording a
// count turns every article whose count differs from its stock at the end of that date into one manual
// adjustment of the stock ledger, and keeps the counts beside it. Quantities count units of
// 10^-quantity_scale.
namespace peer::store {

struct LocationCount {
  std::uint32_t location_id = 0;
  std::int64_t quantity = 0;
};

struct ArticleCount {
  std::uint32_t article_id = 0;
  std::vector<LocationCount> counts;  // a location left out counts 0
};

struct StockCount {
  std::uint32_t packed_date = 0;
  std::uint32_t today = 0;  // packed date of the peer's clock: a count may not come from the future
  std::uint32_t user_id = 0;
  std::string user_name;  // who recorded it, written in the operations' notes
  std::vector<ArticleCount> articles;
};

struct StocktakeLocation {
  std::uint32_t location_id = 0;
  std::string name;
  std::int64_t quantity = 0;
};

struct Location {
  std::uint32_t id = 0;
  std::string name;
};

class StockAdjustments {
 public:
  explicit StockAdjustments(Database& db) : db_(db) {}

  // Checks the whole count first and records it in one transaction; throws Refusal with the client's
  // message and writes nothing then. `locations` are the visible ones, in their order. Returns how many
  // adjustments were recorded (articles whose stock already matched need none).
  std::size_t record(const StockCount& count, const std::vector<Location>& locations);

  // The counts an adjustment was made from, in the order they were given.
  [[nodiscard]] std::vector<StocktakeLocation> stocktake_locations(std::uint64_t operation_id) const;

 private:
  Database& db_;
};

// The notes of an adjustment recorded by a user.
[[nodiscard]] std::string adjustment_notes(const std::string& user_name);

}  // namespace peer::store
