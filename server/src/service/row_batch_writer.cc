#include "service/row_batch_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "flatweave/message.h"
#include "flatweave/utf8.h"
#include "service/table_fields.h"

namespace peer::service {

namespace fw = flatweave;

namespace {

using detail::store;
using Slot = RowField::Slot;

// The fields of a row record of scalars, pooled strings and strings.
std::vector<RowField> row_fields(const fw::Layout* row) {
  std::vector<RowField> fields;
  for (const fw::Field& f : row->fields) {
    const fw::Layout* l = unpadded(f.layout);
    RowField field{f.offset, 0, Slot::unsigned_integer};
    if (l->kind == fw::Kind::pooled_str) {
      field.slot = Slot::pooled_text;
    } else if (l->kind == fw::Kind::string_ref) {
      field.slot = Slot::text;
    } else if (l->split) {
      field.width = 8;  // {lower, upper} words: the little-endian 64-bit value itself
    } else if (l->scalar == fw::Scalar::f32) {
      field.slot = Slot::f32;
    } else if (l->scalar == fw::Scalar::f64) {
      field.slot = Slot::f64;
    } else if (l->scalar == fw::Scalar::boolean) {
      field.slot = Slot::boolean;
    } else {
      field.width = static_cast<std::uint8_t>(fw::scalar_size(l->scalar));
    }
    fields.push_back(field);
  }
  return fields;
}

// As flatweave's align_up, for the alignments of a layout (powers of two), without its checks.
constexpr std::uint64_t aligned(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

bool scalar_field(const fw::Layout* l) {
  return l->kind == fw::Kind::scalar && l->scalar != fw::Scalar::u128 && l->scalar != fw::Scalar::i128;
}

}  // namespace

bool flat_row(const fw::Layout* row) {
  if (row == nullptr || row->kind != fw::Kind::structure) return false;
  for (const fw::Field& f : row->fields) {
    const fw::Layout* l = unpadded(f.layout);
    if (!scalar_field(l) && l->kind != fw::Kind::pooled_str) return false;
  }
  return true;
}

RowBatchWriter::RowBatchWriter(const fw::Layout* item)
    : item_(item),
      slice_(item->target),
      row_size_(slice_->target->size),
      row_alignment_(slice_->target->alignment),
      fields_(row_fields(slice_->target)) {}

void RowBatchWriter::begin_row() {
  row_start_ = rows_ * row_size_;
  row_pool_start_ = pool_bytes_;
  row_units_start_ = units_;
  const std::uint64_t end = row_start_ + row_size_;
  if (rows_bytes_.size() < end) rows_bytes_.resize(std::max<std::uint64_t>(end, 2 * rows_bytes_.size()));
  std::memset(rows_bytes_.data() + row_start_, 0, row_size_);
  ++rows_;
}

void RowBatchWriter::text(std::size_t k, std::string_view utf8) {
  const std::int64_t length = fw::checked_utf16_length(utf8);
  if (length < 0) throw fw::WriteError{"invalid UTF-8 text input"};
  char* room = text_room(k, utf8.size(), static_cast<std::uint64_t>(length));
  if (!utf8.empty()) std::memcpy(room, utf8.data(), utf8.size());
}

void RowBatchWriter::grow_pool(std::size_t bytes) {
  pool_.resize(std::max(pool_bytes_ + bytes, 2 * pool_.size()));
}

// The message: the root (pool reference and length, slice reference), the pool, the slice, the rows.
std::uint64_t RowBatchWriter::size_of(std::uint64_t rows, std::uint64_t pool_bytes) const {
  // Asked after every row: the layouts' alignments are powers of two, checked when they were read.
  const std::uint64_t s = aligned(item_->size + pool_bytes, slice_->alignment);
  const std::uint64_t end = s + slice_->size;
  if (rows == 0 || row_size_ == 0) return end;
  return aligned(end, row_alignment_) + rows * row_size_;
}

std::uint64_t RowBatchWriter::message_size() const { return size_of(rows_, pool_bytes_); }

std::vector<std::uint8_t> RowBatchWriter::assemble(std::uint64_t rows, std::uint64_t pool_bytes) const {
  // Built by appending, so that the pool and the rows are copied once and never cleared first.
  std::vector<std::uint8_t> out;
  out.reserve(size_of(rows, pool_bytes));
  out.resize(item_->size, 0);
  store<std::uint64_t>(out.data() + 8, pool_bytes);
  if (pool_bytes != 0) {
    store<std::int64_t>(out.data(), static_cast<std::int64_t>(item_->size));
    const auto* pool = reinterpret_cast<const std::uint8_t*>(pool_.data());
    out.insert(out.end(), pool, pool + pool_bytes);
  }
  const std::uint64_t s = aligned(item_->size + pool_bytes, slice_->alignment);
  out.resize(s + slice_->size, 0);
  store<std::int64_t>(out.data() + 16, static_cast<std::int64_t>(s - 16));
  store<std::uint64_t>(out.data() + s + 8, rows);
  if (rows == 0 || row_size_ == 0) return out;
  const std::uint64_t t = aligned(s + slice_->size, row_alignment_);
  store<std::int64_t>(out.data() + s, static_cast<std::int64_t>(t - s));
  out.resize(t, 0);
  out.insert(out.end(), rows_bytes_.data(), rows_bytes_.data() + rows * row_size_);
  return out;
}

std::vector<std::uint8_t> RowBatchWriter::finish() {
  std::vector<std::uint8_t> out = assemble(rows_, pool_bytes_);
  pool_bytes_ = 0;
  rows_ = 0;
  units_ = 0;
  return out;
}

std::vector<std::uint8_t> RowBatchWriter::finish_holding_last() {
  std::vector<std::uint8_t> out = assemble(rows_ - 1, row_pool_start_);
  std::memmove(rows_bytes_.data(), rows_bytes_.data() + row_start_, row_size_);
  std::memmove(pool_.data(), pool_.data() + row_pool_start_, pool_bytes_ - row_pool_start_);
  pool_bytes_ -= row_pool_start_;
  rows_ = 1;
  row_start_ = 0;
  row_pool_start_ = 0;
  // The held row's texts now start the pool: their positions move back by what went out.
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    if (fields_[k].slot != Slot::pooled_text) continue;
    std::uint32_t position = 0;
    std::memcpy(&position, field_at(k), sizeof position);
    store<std::uint32_t>(field_at(k), static_cast<std::uint32_t>(position - row_units_start_));
  }
  units_ -= row_units_start_;
  row_units_start_ = 0;
  return out;
}

RowSliceWriter::RowSliceWriter(const fw::Layout* root) : root_(root) {
  const fw::Layout* row = root->kind == fw::Kind::slice_ref ? unpadded(root->target) : nullptr;
  if (row == nullptr || row->kind != fw::Kind::structure) throw fw::WriteError{"invalid row slice layout"};
  for (const fw::Field& f : row->fields) {
    const fw::Layout* l = unpadded(f.layout);
    if (!scalar_field(l) && l->kind != fw::Kind::string_ref) throw fw::WriteError{"invalid row slice layout"};
  }
  row_size_ = root->target->size;  // a padded row's stride is its padded size
  row_alignment_ = root->target->alignment;
  rows_start_ = fw::align_up(root_->size, row_alignment_);
  fields_ = row_fields(row);
  bytes_.resize(rows_start_, 0);
}

void RowSliceWriter::reserve(std::size_t rows, std::size_t text_bytes) {
  const std::uint64_t more = rows > room_rows_ ? (rows - room_rows_) * row_size_ : 0;
  // The whole room at once: growing for the rows and then for the texts would allocate it twice and copy
  // the rows into the second.
  bytes_.reserve(std::max<std::uint64_t>(
      bytes_.size() + more, texts_start() + more + std::max<std::uint64_t>(text_bytes_, text_bytes)));
  if (rows > room_rows_) {
    // Zeroed room for the rows before the texts, which move up past it.
    bytes_.resize(std::max<std::uint64_t>(bytes_.size(), texts_start() + text_bytes_) + more, 0);
    move_texts(static_cast<std::int64_t>(more));
    std::memset(bytes_.data() + texts_start(), 0, more);
    room_rows_ = rows;
  }
  const std::uint64_t end = texts_start() + text_bytes;
  if (bytes_.size() < end) bytes_.resize(end, 0);
}

void RowSliceWriter::make_row_room() { reserve(std::max<std::uint64_t>(16, 2 * room_rows_), text_bytes_); }

void RowSliceWriter::text(std::size_t k, std::string_view utf8) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(utf8.data());
  if (fw::find_invalid_utf8({data, utf8.size()}) >= 0) throw fw::WriteError{"invalid UTF-8"};
  std::uint8_t* at = field_at(k);
  store<std::uint64_t>(at + 8, utf8.size());
  if (utf8.empty()) return;  // an empty text has no place
  // The reference is from its own place to the text's, as the rows stand now.
  const std::uint64_t place = texts_start() + text_bytes_;
  store<std::int64_t>(at, static_cast<std::int64_t>(place - static_cast<std::uint64_t>(at - bytes_.data())));
  const std::uint64_t end = place + utf8.size();
  if (bytes_.size() < end) bytes_.resize(std::max<std::uint64_t>(end, 2 * bytes_.size()), 0);
  std::memcpy(bytes_.data() + place, data, utf8.size());
  text_bytes_ += utf8.size();
}

void RowSliceWriter::move_texts(std::int64_t by) {
  if (text_bytes_ == 0 || by == 0) return;
  const std::uint64_t from = texts_start();
  std::memmove(bytes_.data() + from + by, bytes_.data() + from, text_bytes_);
  for (std::uint64_t row = 0; row < rows_; ++row) {
    for (const RowField& f : fields_) {
      if (f.slot != Slot::text) continue;
      std::uint8_t* at = bytes_.data() + rows_start_ + row * row_size_ + f.offset;
      std::uint64_t length = 0;
      std::memcpy(&length, at + 8, sizeof length);
      if (length == 0) continue;
      std::int64_t place = 0;
      std::memcpy(&place, at, sizeof place);
      store<std::int64_t>(at, place + by);
    }
  }
}

// The message: the slice reference, the rows, then each text right after the one before.
std::vector<std::uint8_t> RowSliceWriter::finish() && {
  const std::uint64_t z = rows_ * row_size_;
  if (z == 0) {
    bytes_.assign(root_->size, 0);
    store<std::uint64_t>(bytes_.data() + 8, rows_);
    return std::move(bytes_);
  }
  const std::uint64_t size = rows_start_ + z + text_bytes_;
  if (size > fw::kDefaultMaximumMessageBytes * 64)
    throw fw::WriteError{"invalid writer allocation overflow input"};
  // Rows fewer than the room: the texts close up on them.
  move_texts(-static_cast<std::int64_t>((room_rows_ - rows_) * row_size_));
  bytes_.resize(size);
  store<std::int64_t>(bytes_.data(), static_cast<std::int64_t>(rows_start_));
  store<std::uint64_t>(bytes_.data() + 8, rows_);
  return std::move(bytes_);
}

std::vector<std::uint8_t> RowSliceWriter::finish() const& {
  RowSliceWriter copy = *this;
  return std::move(copy).finish();
}

}  // namespace peer::service
