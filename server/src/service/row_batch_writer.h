#pragma once

#include <cstdint>
#include <cstring>
#include <span>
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

namespace peer::service::detail {

template <class T>
void store(std::uint8_t* at, T v) {
  std::memcpy(at, &v, sizeof(T));
}

// An integer or boolean field from the 64 bits of its value; little-endian, so a narrower integer
// is the low bytes of the value.
inline void set_bits(std::uint8_t* at, const RowField& f, std::uint64_t value) {
  // Constant widths, so that each copy is a single store.
  if (f.slot == RowField::Slot::boolean) {
    *at = value != 0 ? 1 : 0;
  } else if (f.width == 8) {
    std::memcpy(at, &value, 8);
  } else if (f.width == 4) {
    std::memcpy(at, &value, 4);
  } else if (f.width == 2) {
    std::memcpy(at, &value, 2);
  } else {
    std::memcpy(at, &value, 1);
  }
}

inline void set_real(std::uint8_t* at, const RowField& f, double value) {
  if (f.slot == RowField::Slot::f32) {
    store<float>(at, static_cast<float>(value));
  } else {
    store<double>(at, value);
  }
}

}  // namespace peer::service::detail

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
  void bits(std::size_t k, std::uint64_t value) { detail::set_bits(field_at(k), fields_[k], value); }
  void real(std::size_t k, double value) { detail::set_real(field_at(k), fields_[k], value); }
  // Throws flatweave::WriteError for a text that is not UTF-8.
  void text(std::size_t k, std::string_view utf8);
  // Room for the `bytes` bytes of a text that the caller knows to be valid UTF-8 of `units` UTF-16
  // code units, to be written there before the next call (a source that makes its own texts).
  [[nodiscard]] char* text_room(std::size_t k, std::size_t bytes, std::uint64_t units) {
    std::uint8_t* at = field_at(k);
    detail::store<std::uint32_t>(at, static_cast<std::uint32_t>(units_));
    detail::store<std::uint32_t>(at + 4, static_cast<std::uint32_t>(units));
    units_ += units;
    if (pool_.size() - pool_bytes_ < bytes) grow_pool(bytes);
    char* room = pool_.data() + pool_bytes_;
    pool_bytes_ += bytes;
    return room;
  }

  // How each field of a row is set, by position.
  [[nodiscard]] std::span<const RowField> fields() const { return fields_; }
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
  void grow_pool(std::size_t bytes);

  const flatweave::Layout* item_;
  const flatweave::Layout* slice_;
  std::uint64_t row_size_;
  std::uint64_t row_alignment_;
  std::vector<RowField> fields_;
  // Both buffers only grow: the rows are the first rows_ * row_size_ bytes of the one, the texts
  // the first pool_bytes_ of the other, and the rest is room, so that a row resizes nothing.
  std::vector<std::uint8_t> rows_bytes_;
  std::string pool_;
  std::uint64_t pool_bytes_ = 0;
  std::uint64_t rows_ = 0;
  std::uint64_t units_ = 0;  // the pool's length in UTF-16 code units, as pooled strings count
  std::uint64_t row_start_ = 0;
  std::uint64_t row_pool_start_ = 0;
  std::uint64_t row_units_start_ = 0;
};

// A direct writer of a call result that is a slice of flat records of scalars and strings (a large
// lookup): the same bytes as the JSON writer, with no JSON value between the rows and the message.
// The rows and texts are written where the message holds them, so that with room made for exactly
// the rows and texts written the message is the writer's own buffer.
class RowSliceWriter {
 public:
  // Throws flatweave::WriteError when `root` is not such a slice.
  explicit RowSliceWriter(const flatweave::Layout* root);

  // Room for `rows` rows and `text_bytes` bytes of their texts, so that a long lookup grows no buffer.
  void reserve(std::size_t rows, std::size_t text_bytes);

  // Starts a zeroed row; its fields are then set by position, as RowBatchWriter's.
  void begin_row() {
    if (rows_ == room_rows_) make_row_room();
    row_start_ = rows_start_ + rows_ * row_size_;
    ++rows_;
  }
  void bits(std::size_t k, std::uint64_t value) { detail::set_bits(field_at(k), fields_[k], value); }
  void real(std::size_t k, double value) { detail::set_real(field_at(k), fields_[k], value); }
  // Throws flatweave::WriteError for a text that is not UTF-8.
  void text(std::size_t k, std::string_view utf8);

  // The message of every row so far.
  [[nodiscard]] std::vector<std::uint8_t> finish() const&;
  // The same, made in the writer's own buffer, which goes with it.
  [[nodiscard]] std::vector<std::uint8_t> finish() &&;

 private:
  std::uint8_t* field_at(std::size_t k) { return bytes_.data() + row_start_ + fields_[k].offset; }
  [[nodiscard]] std::uint64_t texts_start() const { return rows_start_ + room_rows_ * row_size_; }
  void make_row_room();
  // Moves the texts by `by` bytes, and the rows' references to them with them.
  void move_texts(std::int64_t by);

  const flatweave::Layout* root_;
  std::uint64_t row_size_ = 0;
  std::uint64_t row_alignment_ = 1;
  std::uint64_t rows_start_ = 0;  // where the first row lies in the message
  std::vector<RowField> fields_;
  // The message as it grows: the root, room for room_rows_ rows, then the texts (text_bytes_ of
  // them, in row and field order, as the JSON writer places them) and room for more; the rows'
  // bytes not yet written are zero.
  std::vector<std::uint8_t> bytes_;
  std::uint64_t room_rows_ = 0;
  std::uint64_t text_bytes_ = 0;
  std::uint64_t rows_ = 0;
  std::uint64_t row_start_ = 0;
};

}  // namespace peer::service
