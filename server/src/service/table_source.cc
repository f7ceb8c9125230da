#include "service/table_source.h"

#include <algorithm>
#include <array>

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
// (m is below the modulus, so never longer).
void write_text(const std::string& label, std::uint64_t m, std::string& out) {
  static_assert(kGeneratedModulus < 10000000);
  // Written in place: a cell's text keeps its capacity from row to row, so this allocates nothing.
  out.resize(label.size() + 8);
  char* at = std::copy(label.begin(), label.end(), out.data());
  at[0] = ' ';
  for (std::size_t d = 7; d > 0; --d, m /= 10) at[d] = static_cast<char>('0' + m % 10);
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
    std::size_t quantities = 0;
    bool first_integer = true;
    for (std::size_t k = 0; k < row->fields.size(); ++k) {
      const fw::Layout* l = unpadded(row->fields[k].layout);
      Role role;
      if (l->kind == fw::Kind::scalar && l->split) {
        role.quantity = ++quantities;
      } else if (l->kind == fw::Kind::scalar && fw::scalar_integer(l->scalar) && first_integer) {
        role.identity = true;
        first_integer = false;
      } else if (l->kind == fw::Kind::pooled_str || l->kind == fw::Kind::string_ref) {
        role.unit = row->fields[k].name == "unit";
        role.label = capitalised(row->fields[k].name);
      }
      role.layout = l;
      role.range = l->kind == fw::Kind::scalar ? integer_range(l->scalar) : 0;
      role.date = is_date(l, row->fields[k].name);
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
    const fw::Layout* l = role.layout;
    const std::uint64_t m = generated_mix(index, seed_, k);
    if (role.quantity != 0) {
      const auto magnitude = static_cast<std::int64_t>(kGeneratedQuantityBase * role.quantity + m);
      const bool negative = fw::scalar_signed(l->scalar) && index % 7 == 6;
      out.bits = static_cast<std::uint64_t>(negative ? -magnitude : magnitude);
      return true;
    }
    if (role.identity) {
      out.bits = (index + 1) % role.range;
      return true;
    }
    if (l->kind == fw::Kind::pooled_str || l->kind == fw::Kind::string_ref) {
      if (role.unit) {
        static constexpr std::array<const char*, 3> kUnits = {"pz", "kg", "lt"};
        out.text.assign(kUnits[index % kUnits.size()]);
      } else {
        write_text(role.label, m, out.text);
      }
      return true;
    }
    if (l->kind != fw::Kind::scalar) return false;
    plain_scalar(l, role.date, m, out);
    return true;
  }

 private:
  struct Role {
    std::size_t quantity = 0;            // 1-based position among the split integers, 0 for none
    bool identity = false;               // the first plain integer field counts rows from 1
    bool unit = false;                   // a text named "unit"
    std::string label;                   // a text's name with its first letter in upper case
    const fw::Layout* layout = nullptr;  // the field's layout without padding
    std::uint64_t range = 0;             // integer_range of a scalar field
    bool date = false;                   // a packed date (is_date), found once rather than per cell
  };

  static bool is_date(const fw::Layout* l, const std::string& name) {
    return name.ends_with("_date") && l->kind == fw::Kind::scalar && l->scalar == fw::Scalar::u32;
  }

  json at(std::uint64_t index, std::size_t k) const {
    const fw::Layout* l = unpadded(row_->fields[k].layout);
    Cell c;
    if (cell(index, k, c)) return json_of(l, c);
    return value(l, row_->fields[k].name, index, k);
  }

  // A plain scalar from the mixed number (not for the quantity and identity roles).
  static void plain_scalar(const fw::Layout* l, bool date, std::uint64_t m, Cell& out) {
    if (date) {
      out.bits = packed_date(m);
    } else if (l->split) {
      out.bits = m;
    } else if (l->scalar == fw::Scalar::f32 || l->scalar == fw::Scalar::f64) {
      out.real = static_cast<double>(m) / 100.0;
    } else if (l->scalar == fw::Scalar::boolean) {
      out.bits = m % 2;
    } else if (l->scalar == fw::Scalar::character) {
      out.bits = 'A' + m % 26;
    } else {
      out.bits = m % integer_range(l->scalar);
    }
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
      case fw::Kind::scalar: {
        Cell c;
        plain_scalar(l, is_date(l, name), m, c);
        return json_of(l, c);
      }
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
