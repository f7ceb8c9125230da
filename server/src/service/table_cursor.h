#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "flatweave/layout.h"
#include "service/row_batch_writer.h"
#include "service/table_view.h"

// The rows of one table call, read once from the first to the last: a stream's batches, an export's
// file and the totals all read them this way, so that no source has to hold its whole result.
namespace peer::service {

class RowCursor {
 public:
  virtual ~RowCursor() = default;
  // Rows in all, known before the first is read (a stream's first message tells it).
  [[nodiscard]] virtual std::uint64_t size() const = 0;
  // Moves to the next row; false after the last.
  virtual bool next() = 0;
  // Whether the current row's fields can be read as plain values below (flat row records only);
  // otherwise read row().
  [[nodiscard]] virtual bool flat() const = 0;
  // Field k of the current row: integers and booleans as the 64 bits of their value (signed ones
  // sign-extended), floating-point numbers, texts (valid until the next call of next()).
  [[nodiscard]] virtual std::uint64_t bits(std::size_t k) = 0;
  [[nodiscard]] virtual double real(std::size_t k) = 0;
  [[nodiscard]] virtual std::string_view text(std::size_t k) = 0;
  // The current row in the peer's JSON form.
  [[nodiscard]] virtual json row() = 0;
  // Sets the fields of the batch's new row from the current row (flat cursors only): field by field
  // through the readers above, unless the cursor knows a cheaper way.
  virtual void write_row(RowBatchWriter& batch);
  // Around the reading of a run of rows (a stream's batch): a source takes once what every field
  // would otherwise take again (a database connection's lock). Runs do not nest.
  virtual void begin_run() {}
  virtual void end_run() {}
};

// A run of rows of a cursor, ended however its scope is left.
class CursorRun {
 public:
  explicit CursorRun(RowCursor& cursor) : cursor_(cursor) { cursor_.begin_run(); }
  ~CursorRun() { cursor_.end_run(); }
  CursorRun(const CursorRun&) = delete;
  CursorRun& operator=(const CursorRun&) = delete;

 private:
  RowCursor& cursor_;
};

// The rows of a view in its order.
[[nodiscard]] std::unique_ptr<RowCursor> view_cursor(const flatweave::Layout* row,
                                                     std::shared_ptr<const TableView> view);

// The current row of a flat cursor in the peer's JSON form.
[[nodiscard]] json flat_row_json(const flatweave::Layout* row, RowCursor& cursor);

// The row count and the exact sums of every numeric field over the rest of the cursor's rows:
// integers (split ones included, booleans not) as decimal texts summed in 128 bits, floating-point
// fields as numbers.
[[nodiscard]] json cursor_totals(const flatweave::Layout* row, RowCursor& cursor);

}  // namespace peer::service
