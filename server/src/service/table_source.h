#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "flatweave/layout.h"
#include "service/row_batch_writer.h"

// Where the rows of a table stream come from: a list of the data set, or rows generated on demand
// from the row record (so a generated table of any size costs no memory until it is sorted or filtered).
namespace peer::service {

using json = nlohmann::json;

// One field of one row as a plain value, for row records whose fields are scalars and texts.
struct Cell {
  std::uint64_t bits = 0;  // integers and booleans, as the 64 bits of their value
  double real = 0;
  std::string text;
};

class TableSource {
 public:
  virtual ~TableSource() = default;
  [[nodiscard]] virtual std::uint64_t size() const = 0;
  [[nodiscard]] virtual json row(std::uint64_t index) const = 0;
  // One field of a row, in the peer's JSON form.
  [[nodiscard]] virtual json field(std::uint64_t index, const flatweave::Field& field) const = 0;
  // Field k of a row without building JSON; false when the source cannot (then use field()).
  virtual bool cell(std::uint64_t /*index*/, std::size_t /*k*/, Cell& /*out*/) const { return false; }
  // Sets every field of the batch's new row to those of row `index` at once, the same values as
  // cell(); false when the source cannot (then set them from cell()).
  virtual bool write_row(std::uint64_t /*index*/, RowBatchWriter& /*batch*/) const { return false; }
};

// Rows of the data set, copied so that a change made meanwhile cannot disturb a running stream.
[[nodiscard]] std::shared_ptr<const TableSource> json_rows(json rows);

// Deterministic rows of a row record; see the formulas in server/README.md.
[[nodiscard]] std::shared_ptr<const TableSource> generated_rows(const flatweave::Layout* row,
                                                                std::uint64_t count, std::uint64_t seed);

// The values the generator gives, exposed for tests that check them independently.
inline constexpr std::uint64_t kGeneratedMix = 7919;
inline constexpr std::uint64_t kGeneratedModulus = 1000003;
inline constexpr std::int64_t kGeneratedQuantityBase = 100000000000;  // 10^11 units

// The mixed number of row i, field position k: (i * 7919 + seed + k) mod 1000003.
[[nodiscard]] std::uint64_t generated_mix(std::uint64_t index, std::uint64_t seed, std::uint64_t position);

}  // namespace peer::service
