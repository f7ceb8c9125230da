#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "flatweave/layout.h"

// How a writer sets one field of a flat row: where it lies, and as what.
struct RowField {
  enum class Slot : std::uint8_t { unsigned_integer, boolean, f32, f64, pooled_text, text };
  std::uint64_t offset;
  std::uint8_t width;
  Slot slot;
};

// A direct writer of table batches (a pooled root of a row sequence) for row records made only of
// scalars and pooled strings: the same bytes as the JSON writer, with each cell written straight into
// the row and pool buffers.
namespace peer::service {

[[nodiscard]] bool flat_row(const flatweave::Layout* row);

class RowBatchWriter {
 public:
  // `item` is the stream item layout (pooled root of a slice of a flat row record).
  explicit RowBatchWriter(const flatweave::Layout* item);

  // Starts a zeroed row; its fields are then set by position (texts in field order).
  void begin_row();
  // Integers and booleans from the 64 bits of their value (a narrower integer keeps its low bytes).
  void bits(std::size_t k, std::uint64_t value);
  void real(std::size_t k, double value);
  // Throws flatweave::WriteError for a text that is not UTF-8.
  void text(std::size_t k, std::string_view utf8);

  [[nodiscard]] std::uint64_t rows() const { return rows_; }
  // The size of the message that finish() would give now.
  [[nodiscard]] std::uint64_t message_size() const;
  // The batch of every row so far; the writer starts again empty.
  [[nodiscard]] std::vector<std::uint8_t> finish();
  // The batch of every row but the last, which stays as the first row of the next batch (for a
  // batch that the last row made too large).
  [[nodiscard]] std::vector<std::uint8_t> finish_holding_last();

 private:
  [[nodiscard]] std::vector<std::uint8_t> assemble(std::uint64_t rows, std::uint64_t pool_bytes) const;
  [[nodiscard]] std::uint64_t size_of(std::uint64_t rows, std::uint64_t pool_bytes) const;
  std::uint8_t* field_at(std::size_t k) { return rows_bytes_.data() + row_start_ + fields_[k].offset; }

  const flatweave::Layout* item_;
  const flatweave::Layout* slice_;
  std::uint64_t row_size_;
  std::uint64_t row_alignment_;
  std::vector<RowField> fields_;
  std::vector<std::uint8_t> rows_bytes_;
  std::string pool_;
  std::uint64_t rows_ = 0;
  std::uint64_t units_ = 0;  // the pool's length in UTF-16 code units, as pooled strings count
  std::uint64_t row_start_ = 0;
  std::uint64_t row_pool_start_ = 0;
  std::uint64_t row_units_start_ = 0;
};

// A direct writer of a call result that is a slice of flat records of scalars and strings (a large
// lookup): the same bytes as the JSON writer, with no JSON value between the rows and the message.
class RowSliceWriter {
 public:
  // Throws flatweave::WriteError when `root` is not such a slice.
  explicit RowSliceWriter(const flatweave::Layout* root);

  // Room for `rows` rows and `text_bytes` bytes of their texts, so that a long lookup grows no buffer.
  void reserve(std::size_t rows, std::size_t text_bytes);

  // Starts a zeroed row; its fields are then set by position, as RowBatchWriter's.
  void begin_row();
  void bits(std::size_t k, std::uint64_t value);
  void real(std::size_t k, double value);
  // Throws flatweave::WriteError for a text that is not UTF-8.
  void text(std::size_t k, std::string_view utf8);

  // The message of every row so far.
  [[nodiscard]] std::vector<std::uint8_t> finish() const;

 private:
  std::uint8_t* field_at(std::size_t k) { return rows_bytes_.data() + row_start_ + fields_[k].offset; }

  const flatweave::Layout* root_;
  std::uint64_t row_size_ = 0;
  std::uint64_t row_alignment_ = 1;
  std::vector<RowField> fields_;
  std::vector<std::uint8_t> rows_bytes_;
  std::string texts_;  // every text in row and field order, as the JSON writer places them
  std::uint64_t rows_ = 0;
  std::uint64_t row_start_ = 0;
};

}  // namespace peer::service
