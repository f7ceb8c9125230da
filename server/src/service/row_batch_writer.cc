#include "service/row_batch_writer.h"

#include <cstring>
#include <string>

#include "flatweave/message.h"
#include "flatweave/utf8.h"
#include "service/table_fields.h"

namespace peer::service {

namespace fw = flatweave;

namespace {

template <class T>
void store(std::uint8_t* at, T v) {
  std::memcpy(at, &v, sizeof(T));
}

}  // namespace

bool flat_row(const fw::Layout* row) {
  if (row == nullptr || row->kind != fw::Kind::structure) return false;
  for (const fw::Field& f : row->fields) {
    const fw::Layout* l = unpadded(f.layout);
    const bool scalar =
        l->kind == fw::Kind::scalar && l->scalar != fw::Scalar::u128 && l->scalar != fw::Scalar::i128;
    if (!scalar && l->kind != fw::Kind::pooled_str) return false;
  }
  return true;
}

RowBatchWriter::RowBatchWriter(const fw::Layout* item)
    : item_(item),
      slice_(item->target),
      row_size_(slice_->target->size),
      row_alignment_(slice_->target->alignment) {
  for (const fw::Field& f : slice_->target->fields) {
    const fw::Layout* l = unpadded(f.layout);
    Field field{f.offset, 0, Slot::unsigned_integer};
    if (l->kind == fw::Kind::pooled_str) {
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
    fields_.push_back(field);
  }
}

void RowBatchWriter::begin_row() {
  row_start_ = rows_bytes_.size();
  row_pool_start_ = pool_.size();
  row_units_start_ = units_;
  rows_bytes_.resize(row_start_ + row_size_, 0);
  ++rows_;
}

void RowBatchWriter::bits(std::size_t k, std::uint64_t value) {
  const Field& f = fields_[k];
  if (f.slot == Slot::boolean) {
    *field_at(k) = value != 0 ? 1 : 0;
  } else {
    // Little-endian: the low bytes of the value are the value of a narrower integer.
    std::memcpy(field_at(k), &value, f.width);
  }
}

void RowBatchWriter::real(std::size_t k, double value) {
  if (fields_[k].slot == Slot::f32) {
    store<float>(field_at(k), static_cast<float>(value));
  } else {
    store<double>(field_at(k), value);
  }
}

void RowBatchWriter::text(std::size_t k, std::string_view utf8) {
  const std::int64_t length = fw::checked_utf16_length(utf8);
  if (length < 0) throw fw::WriteError{"invalid UTF-8 text input"};
  std::uint8_t* at = field_at(k);
  store<std::uint32_t>(at, static_cast<std::uint32_t>(units_));
  store<std::uint32_t>(at + 4, static_cast<std::uint32_t>(length));
  units_ += static_cast<std::uint64_t>(length);
  pool_.append(utf8);
}

// The message: the root (pool reference and length, slice reference), the pool, the slice, the rows.
std::uint64_t RowBatchWriter::size_of(std::uint64_t rows, std::uint64_t pool_bytes) const {
  const std::uint64_t s = fw::align_up(item_->size + pool_bytes, slice_->alignment);
  const std::uint64_t end = s + slice_->size;
  if (rows == 0 || row_size_ == 0) return end;
  return fw::align_up(end, row_alignment_) + rows * row_size_;
}

std::uint64_t RowBatchWriter::message_size() const { return size_of(rows_, pool_.size()); }

std::vector<std::uint8_t> RowBatchWriter::assemble(std::uint64_t rows, std::uint64_t pool_bytes) const {
  // Built by appending, so that the pool and the rows are copied once and never cleared first.
  std::vector<std::uint8_t> out;
  out.reserve(size_of(rows, pool_bytes));
  out.resize(item_->size, 0);
  store<std::uint64_t>(out.data() + 8, pool_bytes);
  if (pool_bytes != 0) {
    store<std::int64_t>(out.data(), static_cast<std::int64_t>(item_->size));
    out.insert(out.end(), pool_.begin(), pool_.begin() + static_cast<std::ptrdiff_t>(pool_bytes));
  }
  const std::uint64_t s = fw::align_up(item_->size + pool_bytes, slice_->alignment);
  out.resize(s + slice_->size, 0);
  store<std::int64_t>(out.data() + 16, static_cast<std::int64_t>(s - 16));
  store<std::uint64_t>(out.data() + s + 8, rows);
  if (rows == 0 || row_size_ == 0) return out;
  const std::uint64_t t = fw::align_up(s + slice_->size, row_alignment_);
  store<std::int64_t>(out.data() + s, static_cast<std::int64_t>(t - s));
  out.resize(t, 0);
  out.insert(out.end(), rows_bytes_.begin(),
             rows_bytes_.begin() + static_cast<std::ptrdiff_t>(rows * row_size_));
  return out;
}

std::vector<std::uint8_t> RowBatchWriter::finish() {
  std::vector<std::uint8_t> out = assemble(rows_, pool_.size());
  rows_bytes_.clear();
  pool_.clear();
  rows_ = 0;
  units_ = 0;
  return out;
}

std::vector<std::uint8_t> RowBatchWriter::finish_holding_last() {
  std::vector<std::uint8_t> out = assemble(rows_ - 1, row_pool_start_);
  rows_bytes_.erase(rows_bytes_.begin(), rows_bytes_.begin() + static_cast<std::ptrdiff_t>(row_start_));
  pool_.erase(0, row_pool_start_);
  rows_ = 1;
  row_start_ = 0;
  row_pool_start_ = 0;
  // The held row's texts now start the pool: their positions move back by what went out.
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    if (fields_[k].slot != Slot::text) continue;
    std::uint32_t position = 0;
    std::memcpy(&position, field_at(k), sizeof position);
    store<std::uint32_t>(field_at(k), static_cast<std::uint32_t>(position - row_units_start_));
  }
  units_ -= row_units_start_;
  row_units_start_ = 0;
  return out;
}

}  // namespace peer::service
