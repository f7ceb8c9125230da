/*
 * Classifies row fields by layout and reads their values as 128-bit integers, doubles or text. The
 * readers that take a view and a row number ask for a plain cell first and build JSON only when
 * the view offers none, so both routes have to agree on the value. The kind tests look at the
 * outermost layout alone, so padding must be stripped before they are called.
 */
#include "service/table_fields.h"

namespace peer::service {

namespace fw = flatweave;

const fw::Layout* unpadded(const fw::Layout* l) {
  while (l->kind == fw::Kind::padded) l = l->target;
  return l;
}

bool is_text(const fw::Layout* l) {
  return l->kind == fw::Kind::pooled_str || l->kind == fw::Kind::string_ref;
}
bool is_integer(const fw::Layout* l) {
  return l->kind == fw::Kind::scalar && (l->split || fw::scalar_integer(l->scalar));
}
bool is_real(const fw::Layout* l) {
  return l->kind == fw::Kind::scalar && !l->split &&
         (l->scalar == fw::Scalar::f32 || l->scalar == fw::Scalar::f64);
}
bool is_boolean(const fw::Layout* l) {
  return l->kind == fw::Kind::scalar && l->scalar == fw::Scalar::boolean;
}

Int128 integer_of(const fw::Layout* l, const json& v) {
  if (v.is_object() && v.contains("upper")) {
    // Upper 1 and lower 5 give 4294967301. For a signed scalar the 64 bits are reread as two's
    // complement, so the words 0xFFFFFFFF and 0xFFFFFFFE give -2.
    const std::uint64_t bits =
        (v["upper"].get<std::uint64_t>() << 32) | (v["lower"].get<std::uint64_t>() & 0xFFFFFFFFu);
    if (fw::scalar_signed(l->scalar)) return static_cast<std::int64_t>(bits);
    return bits;
  }
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number()) return static_cast<Int128>(v.get<double>());
  return 0;
}

// The result points into `argument`, which must outlive it.
const json* present_value(const json& argument) {
  if (argument.is_object() && argument.contains("variant")) {
    return argument["variant"] == "Some" && argument.contains("value") ? &argument["value"] : nullptr;
  }
  return &argument;
}

namespace {

std::size_t position_of(const fw::Layout* row, const fw::Field* f) {
  // Valid only when f points into row->fields itself; a copied Field would give a meaningless
  // position.
  return static_cast<std::size_t>(f - row->fields.data());
}

}  // namespace

Int128 integer_at(const TableView& view, const fw::Layout* row, const fw::Field* f, std::uint64_t i) {
  const fw::Layout* l = unpadded(f->layout);
  Cell c;
  if (view.cell(i, position_of(row, f), c)) {
    // The cell holds raw bits: without this cast a stored -1 would widen to 2^64 - 1.
    if (fw::scalar_signed(l->scalar)) return static_cast<std::int64_t>(c.bits);
    return c.bits;
  }
  return integer_of(l, view.field(i, *f));
}

double real_at(const TableView& view, const fw::Layout* row, const fw::Field* f, std::uint64_t i) {
  Cell c;
  if (view.cell(i, position_of(row, f), c)) return c.real;
  const json v = view.field(i, *f);
  return v.is_number() ? v.get<double>() : 0.0;
}

std::string text_at(const TableView& view, const fw::Layout* row, const fw::Field* f, std::uint64_t i) {
  Cell c;
  if (view.cell(i, position_of(row, f), c)) return std::move(c.text);
  const json v = view.field(i, *f);
  return v.is_string() ? v.get<std::string>() : v.dump();
}

std::string decimal(Int128 v) {
  if (v == 0) return "0";
  const bool negative = v < 0;
  // Adding 1 before negating keeps the lowest 128-bit value from overflowing; -120 becomes 119,
  // then 120 unsigned.
  Uint128 u = negative ? static_cast<Uint128>(-(v + 1)) + 1 : static_cast<Uint128>(v);
  std::string digits;
  while (u != 0) {
    digits.push_back(static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  }
  if (negative) digits.push_back('-');
  return {digits.rbegin(), digits.rend()};
}

}  // namespace peer::service
