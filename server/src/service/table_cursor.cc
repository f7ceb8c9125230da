/*
 * Walks the rows of a table once, in order, and turns each into batch fields, JSON or running
 * totals. A cursor over a view stands before its first row until next() is called, and the readers
 * then work on the row it stopped at. Flat rows are read field by field as bits, reals or texts,
 * while other rows go through their JSON form. The totals pull the cursor forward themselves, so
 * they use it up.
 */
#include "service/table_cursor.h"

#include "service/row_batch_writer.h"
#include "service/table_fields.h"

namespace peer::service {

namespace fw = flatweave;

namespace {

class ViewCursor final : public RowCursor {
 public:
  // view_ is declared before size_, so it already holds the pointer when size_ is read from it;
  // swapping the two members would break this.
  ViewCursor(const fw::Layout* row, std::shared_ptr<const TableView> view)
      : view_(std::move(view)), size_(view_->size()), cells_(row->fields.size()) {
    Cell probe;
    // One probe of row 0, field 0 decides for the whole view. The size test comes first because an
    // empty view has no row 0, so an empty view is not flat.
    flat_ = flat_row(row) && size_ > 0 && view_->cell(0, 0, probe);
  }

  std::uint64_t size() const override { return size_; }
  bool next() override { return ++at_ < size_; }
  void write_row(RowBatchWriter& batch) override {
    // The qualified name calls the base version directly; a plain write_row(batch) would come back
    // here without end.
    if (!view_->write_row(at_, batch)) RowCursor::write_row(batch);
  }
  bool flat() const override { return flat_; }
  std::uint64_t bits(std::size_t k) override { return read(k).bits; }
  double real(std::size_t k) override { return read(k).real; }
  std::string_view text(std::size_t k) override { return read(k).text; }
  json row() override { return view_->row(at_); }

 private:
  // Needs a current row and a flat cursor: the result of cell() is not checked here.
  Cell& read(std::size_t k) {
    Cell& c = cells_[k];
    view_->cell(at_, k, c);
    return c;
  }

  std::shared_ptr<const TableView> view_;
  std::uint64_t size_;       // a view never changes
  std::vector<Cell> cells_;  // one per field, so that a text stays valid until the next row
  // The largest 64-bit value, so that the first ++at_ in next() wraps to 0, the first row.
  std::uint64_t at_ = static_cast<std::uint64_t>(-1);
  bool flat_ = false;
};

// Widens by the field's sign: 64 set bits give -1 for a signed field and 18446744073709551615 for
// an unsigned one.
Int128 integer_bits(const fw::Layout* l, std::uint64_t bits) {
  if (fw::scalar_signed(l->scalar)) return static_cast<std::int64_t>(bits);
  return bits;
}

}  // namespace

void RowCursor::write_row(RowBatchWriter& batch) {
  const std::span<const RowField> fields = batch.fields();
  for (std::size_t k = 0; k < fields.size(); ++k) {
    switch (fields[k].slot) {
      case RowField::Slot::pooled_text:
      case RowField::Slot::text:
        batch.text(k, text(k));
        break;
      case RowField::Slot::f32:
      case RowField::Slot::f64:
        batch.real(k, real(k));
        break;
      case RowField::Slot::unsigned_integer:
      case RowField::Slot::boolean:
        batch.bits(k, bits(k));
        break;
    }
  }
}

std::unique_ptr<RowCursor> view_cursor(const fw::Layout* row, std::shared_ptr<const TableView> view) {
  return std::make_unique<ViewCursor>(row, std::move(view));
}

json flat_row_json(const fw::Layout* row, RowCursor& cursor) {
  json out = json::object();
  for (std::size_t k = 0; k < row->fields.size(); ++k) {
    const fw::Layout* l = unpadded(row->fields[k].layout);
    json& v = out[row->fields[k].name];
    if (l->kind == fw::Kind::pooled_str) {
      v = std::string(cursor.text(k));
    } else if (l->split) {
      // The halves of one 64-bit value: 4294967298 gives upper 1 and lower 2.
      const std::uint64_t bits = cursor.bits(k);
      v = {{"upper", static_cast<std::uint32_t>(bits >> 32)}, {"lower", static_cast<std::uint32_t>(bits)}};
    } else if (is_real(l)) {
      v = cursor.real(k);
    } else if (is_boolean(l)) {
      v = cursor.bits(k) != 0;
    } else if (fw::scalar_signed(l->scalar)) {
      v = static_cast<std::int64_t>(cursor.bits(k));
    } else {
      v = cursor.bits(k);
    }
  }
  return out;
}

json cursor_totals(const fw::Layout* row, RowCursor& cursor) {
  std::vector<std::size_t> integers;
  std::vector<std::size_t> reals;
  for (std::size_t k = 0; k < row->fields.size(); ++k) {
    const fw::Layout* l = unpadded(row->fields[k].layout);
    if (is_integer(l) && !is_boolean(l)) integers.push_back(k);
    if (is_real(l)) reals.push_back(k);
  }
  std::vector<Int128> sums(integers.size(), 0);
  std::vector<double> real_sums(reals.size(), 0.0);
  std::uint64_t count = 0;
  while (cursor.next()) {
    ++count;
    if (cursor.flat()) {
      for (std::size_t i = 0; i < integers.size(); ++i) {
        sums[i] += integer_bits(unpadded(row->fields[integers[i]].layout), cursor.bits(integers[i]));
      }
      for (std::size_t i = 0; i < reals.size(); ++i) real_sums[i] += cursor.real(reals[i]);
      continue;
    }
    const json r = cursor.row();
    for (std::size_t i = 0; i < integers.size(); ++i) {
      const fw::Field& f = row->fields[integers[i]];
      // A field the row's JSON lacks is passed on as null.
      sums[i] += integer_of(unpadded(f.layout), r.value(f.name, json()));
    }
    for (std::size_t i = 0; i < reals.size(); ++i) {
      const json v = r.value(row->fields[reals[i]].name, json());
      // A missing or non-numeric value adds 0.
      real_sums[i] += v.is_number() ? v.get<double>() : 0.0;
    }
  }
  // Integer sums go out as texts because a JSON reader that keeps numbers as doubles loses
  // exactness above 2^53.
  json out = {{"count", count}, {"sums", json::object()}};
  for (std::size_t i = 0; i < integers.size(); ++i)
    out["sums"][row->fields[integers[i]].name] = decimal(sums[i]);
  for (std::size_t i = 0; i < reals.size(); ++i) out["sums"][row->fields[reals[i]].name] = real_sums[i];
  return out;
}

}  // namespace peer::service
