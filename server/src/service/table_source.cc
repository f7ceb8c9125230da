#include "service/table_source.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "flatweave/utf8.h"
#include "service/table_fields.h"

namespace peer::service {

namespace fw = flatweave;

namespace {

class JsonRows final : public TableSource {
 public:
  explicit JsonRows(json rows) : rows_(std::move(rows)) {}
  std::uint64_t size() const override { return rows_.size(); }
  json row(std::uint64_t index) const override { return rows_.at(index); }
  json field(std::uint64_t index, const fw::Field& field) const override {
    const json& r = rows_.at(index);
    const auto it = r.find(field.name);
    return it == r.end() ? json() : *it;
  }

 private:
  json rows_;
};

json split_value(std::int64_t v) {
  const auto bits = static_cast<std::uint64_t>(v);
  return {{"upper", static_cast<std::uint32_t>(bits >> 32)}, {"lower", static_cast<std::uint32_t>(bits)}};
}

// The range a generated integer of this scalar stays in: non-negative and representable.
std::uint64_t integer_range(fw::Scalar s) {
  const std::uint64_t bits = fw::scalar_size(s) * 8;
  if (bits >= 32) return std::uint64_t{1} << 31;
  return std::uint64_t{1} << (fw::scalar_signed(s) ? bits - 1 : bits);
}

std::string capitalised(const std::string& name) {
  std::string text = name;
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Valid dates from 2020 to 2026, so that screens show them and ranges select them.
std::uint64_t packed_date(std::uint64_t m) { return (2020 + m % 7) << 9 | (1 + m % 12) << 5 | (1 + m % 28); }

std::uint64_t packed_date_time(std::uint64_t m) {
  return (2020 + m % 7) << 26 | (1 + m % 12) << 22 | (1 + m % 28) << 17 | (m % 24) << 12 | (m % 60) << 6 |
         m % 60;
}

// The label (the field name with its first letter in upper case), a space and m in seven digits
// (m is below the modulus, so never longer): label.size() + 8 bytes at `at`.
void put_text(const std::string& label, std::uint64_t m, char* at) {
  static_assert(kGeneratedModulus < 10000000);
  // Two digits at a time: a batch writes three such texts a row.
  static constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  const auto pair = [](std::uint64_t v, char* to) { std::memcpy(to, &kPairs[2 * v], 2); };
  at = std::copy(label.begin(), label.end(), at);
  at[0] = ' ';
  const std::uint64_t high = m / 10000;
  const std::uint64_t low = m % 10000;
  at[1] = static_cast<char>('0' + high / 100);
  pair(high % 100, at + 2);
  pair(low / 100, at + 4);
  pair(low % 100, at + 6);
}

void write_text(const std::string& label, std::uint64_t m, std::string& out) {
  // Written in place: a cell's text keeps its capacity from row to row, so this allocates nothing.
  out.resize(label.size() + 8);
  put_text(label, m, out.data());
}

std::string text_of(const std::string& name, std::uint64_t m) {
  std::string out;
  write_text(capitalised(name), m, out);
  return out;
}

class GeneratedRows final : public TableSource {
 public:
  GeneratedRows(const fw::Layout* row, std::uint64_t count, std::uint64_t seed)
      : row_(row), count_(count), seed_(seed) {
    std::uint64_t quantities = 0;
    bool first_integer = true;
    for (std::size_t k = 0; k < row->fields.size(); ++k) {
      const fw::Layout* l = unpadded(row->fields[k].layout);
      const std::string& name = row->fields[k].name;
      Role role;
      role.range = l->kind == fw::Kind::scalar ? integer_range(l->scalar) : 0;
      if (l->kind == fw::Kind::scalar && l->split) {
        role.op = Op::quantity;
        role.magnitude = static_cast<std::uint64_t>(kGeneratedQuantityBase) * ++quantities;
        role.negative_every_seventh = fw::scalar_signed(l->scalar);
      } else if (l->kind == fw::Kind::scalar && fw::scalar_integer(l->scalar) && first_integer) {
        role.op = Op::identity;
        first_integer = false;
      } else if (l->kind == fw::Kind::pooled_str || l->kind == fw::Kind::string_ref) {
        role.op = name == "unit" ? Op::unit : Op::label;
        role.label = capitalised(name);
        // Valid labels go straight into a batch; another is refused there as any text would be.
        const std::int64_t units = fw::checked_utf16_length(role.label);
        role.label_units = units < 0 ? 0 : static_cast<std::uint64_t>(units);
        direct_ = direct_ && units >= 0 && l->kind == fw::Kind::pooled_str;
      } else if (l->kind == fw::Kind::scalar) {
        role.op = plain_op(l, name);
      } else {
        direct_ = false;
      }
      roles_.push_back(std::move(role));
    }
  }

  std::uint64_t size() const override { return count_; }

  json row(std::uint64_t index) const override {
    json out = json::object();
    for (std::size_t k = 0; k < row_->fields.size(); ++k) out[row_->fields[k].name] = at(index, k);
    return out;
  }

  json field(std::uint64_t index, const fw::Field& field) const override {
    for (std::size_t k = 0; k < row_->fields.size(); ++k) {
      if (row_->fields[k].name == field.name) return at(index, k);
    }
    return json();
  }

  bool cell(std::uint64_t index, std::size_t k, Cell& out) const override {
    const Role& role = roles_.at(k);
    const std::uint64_t m = generated_mix(index, seed_, k);
    switch (role.op) {
      case Op::other:
        return false;
      case Op::unit:
        out.text.assign(unit_of(index));
        return true;
      case Op::label:
        write_text(role.label, m, out.text);
        return true;
      case Op::real:
        out.real = real_of(m);
        return true;
      default:
        out.bits = bits_of(role, index, m);
        return true;
    }
  }

  // The batches' road: the same values as cell(), with the row's mixed number found once and the
  // texts written straight into the batch's pool.
  bool write_row(std::uint64_t index, RowBatchWriter& batch) const override {
    if (!direct_) return false;
    // generated_mix(index, seed, k) for every field position k (always below the modulus).
    const std::uint64_t mixed = generated_mix(index, seed_, 0);
    for (std::size_t k = 0; k < roles_.size(); ++k) {
      const Role& role = roles_[k];
      std::uint64_t m = mixed + k;
      if (m >= kGeneratedModulus) m -= kGeneratedModulus;
      switch (role.op) {
        case Op::unit: {
          const std::string_view unit = unit_of(index);
          std::copy(unit.begin(), unit.end(), batch.text_room(k, unit.size(), unit.size()));
          break;
        }
        case Op::label:
          put_text(role.label, m, batch.text_room(k, role.label.size() + 8, role.label_units + 8));
          break;
        case Op::real:
          batch.real(k, real_of(m));
          break;
        default:
          batch.bits(k, bits_of(role, index, m));
          break;
      }
    }
    return true;
  }

 private:
  // What a field holds: the quantities (split integers), the row's number (the first plain integer),
  // the unit, a labelled text, or a plain scalar of the mixed number; `other` for any other layout.
  enum class Op : std::uint8_t {
    quantity,
    identity,
    unit,
    label,
    date,
    real,
    boolean,
    character,
    integer,
    other
  };

  struct Role {
    Op op = Op::other;
    std::uint64_t magnitude = 0;          // a quantity's base: 10^11 times its 1-based position
    bool negative_every_seventh = false;  // a signed quantity is negative on rows 6, 13, 20, ...
    std::string label;                    // a text's name with its first letter in upper case
    std::uint64_t label_units = 0;        // the label's length in UTF-16 code units
    std::uint64_t range = 0;              // integer_range of a scalar field (a power of two)
  };

  static Op plain_op(const fw::Layout* l, const std::string& name) {
    if (is_date(l, name)) return Op::date;
    if (l->scalar == fw::Scalar::f32 || l->scalar == fw::Scalar::f64) return Op::real;
    if (l->scalar == fw::Scalar::boolean) return Op::boolean;
    if (l->scalar == fw::Scalar::character) return Op::character;
    return Op::integer;
  }

  static bool is_date(const fw::Layout* l, const std::string& name) {
    return name.ends_with("_date") && l->kind == fw::Kind::scalar && l->scalar == fw::Scalar::u32;
  }

  static std::string_view unit_of(std::uint64_t index) {
    static constexpr std::array<std::string_view, 3> kUnits = {"pz", "kg", "lt"};
    return kUnits[index % kUnits.size()];
  }

  static double real_of(std::uint64_t m) { return static_cast<double>(m) / 100.0; }

  // An integer or boolean field of row `index` from its mixed number m.
  static std::uint64_t bits_of(const Role& role, std::uint64_t index, std::uint64_t m) {
    switch (role.op) {
      case Op::quantity: {
        const auto magnitude = static_cast<std::int64_t>(role.magnitude + m);
        const bool negative = role.negative_every_seventh && index % 7 == 6;
        return static_cast<std::uint64_t>(negative ? -magnitude : magnitude);
      }
      case Op::identity:
        return (index + 1) & (role.range - 1);
      case Op::date:
        return packed_date(m);
      case Op::boolean:
        return m % 2;
      case Op::character:
        return 'A' + m % 26;
      default:
        return m & (role.range - 1);
    }
  }

  json at(std::uint64_t index, std::size_t k) const {
    const fw::Layout* l = unpadded(row_->fields[k].layout);
    Cell c;
    if (cell(index, k, c)) return json_of(l, c);
    return value(l, row_->fields[k].name, index, k);
  }

  // A plain scalar from the mixed number, as bits_of and real_of give it for a field of that role.
  static json plain_scalar(const fw::Layout* l, const std::string& name, std::uint64_t m) {
    Role role;
    role.op = l->split ? Op::integer : plain_op(l, name);
    role.range = l->split ? 0 : integer_range(l->scalar);
    Cell c;
    if (l->split) {
      c.bits = m;
    } else if (role.op == Op::real) {
      c.real = real_of(m);
    } else {
      c.bits = bits_of(role, 0, m);
    }
    return json_of(l, c);
  }

  static json json_of(const fw::Layout* l, const Cell& c) {
    if (l->kind != fw::Kind::scalar) return c.text;
    if (l->split) return split_value(static_cast<std::int64_t>(c.bits));
    switch (l->scalar) {
      case fw::Scalar::f32:
      case fw::Scalar::f64:
        return c.real;
      case fw::Scalar::boolean:
        return c.bits != 0;
      default:
        return c.bits;  // generated plain integers are never negative
    }
  }

  json value(const fw::Layout* l, const std::string& name, std::uint64_t index, std::size_t k) const {
    const std::uint64_t m = generated_mix(index, seed_, k);
    switch (l->kind) {
      case fw::Kind::unit:
        return nullptr;
      case fw::Kind::padded:
        return value(l->target, name, index, k);
      case fw::Kind::scalar:
        return plain_scalar(l, name, m);
      case fw::Kind::string_ref:
      case fw::Kind::pooled_str:
        return text_of(name, m);
      case fw::Kind::slice_ref:
        if (l->target->kind == fw::Kind::scalar && l->target->scalar == fw::Scalar::u8) {
          return json::binary({});
        }
        return json::array();
      case fw::Kind::structure: {
        if (l->fields.size() == 2 && l->fields[0].name == "low" && l->fields[1].name == "high") {
          const std::uint64_t t = packed_date_time(m);
          return {{"low", static_cast<std::uint32_t>(t)}, {"high", static_cast<std::uint32_t>(t >> 32)}};
        }
        json object = json::object();
        for (std::size_t j = 0; j < l->fields.size(); ++j) {
          object[l->fields[j].name] =
              value(unpadded(l->fields[j].layout), l->fields[j].name, index, k + j + 1);
        }
        return object;
      }
      case fw::Kind::enumeration: {
        const fw::Variant& v = l->variants[m % l->variants.size()];
        json out = {{"variant", v.name}};
        if (v.layout->kind != fw::Kind::unit) out["value"] = value(unpadded(v.layout), name, index, k + 1);
        return out;
      }
      case fw::Kind::element_ref:
      case fw::Kind::pooled_root:
        return value(l->target, name, index, k + 1);
    }
    return nullptr;
  }

  const fw::Layout* row_;
  std::uint64_t count_;
  std::uint64_t seed_;
  std::vector<Role> roles_;
  bool direct_ = true;  // every field can be written by write_row
};

}  // namespace

std::uint64_t generated_mix(std::uint64_t index, std::uint64_t seed, std::uint64_t position) {
  // Reduced first so that the product cannot overflow for any row count or seed.
  return ((index % kGeneratedModulus) * kGeneratedMix + seed % kGeneratedModulus + position) %
         kGeneratedModulus;
}

std::shared_ptr<const TableSource> json_rows(json rows) {
  return std::make_shared<JsonRows>(std::move(rows));
}

std::shared_ptr<const TableSource> generated_rows(const fw::Layout* row, std::uint64_t count,
                                                  std::uint64_t seed) {
  return std::make_shared<GeneratedRows>(row, count, seed);
}

}  // namespace peer::service
