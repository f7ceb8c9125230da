/*
 * Turns the filter arguments and order code of a table request into a view over a row source.
 * Arguments become tests, which run against an unfiltered view and leave the numbers of the
 * matching rows; those numbers are then sorted by keys read from one field. Rows are never copied,
 * since the resulting view holds just the source and, where needed, the list of row numbers.
 * Filtering comes before sorting so that keys are read for the surviving rows alone.
 */
#include "service/table_view.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "service/table_fields.h"

namespace peer::service {

namespace fw = flatweave;

namespace {

// Folds A to Z only; the bytes of other UTF-8 characters pass unchanged, so accented letters still
// match by case.
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Returns a pointer into row->fields, not a copy, because the cell readers work out a field's
// position from its address.
const fw::Field* field_named(const fw::Layout* row, const std::string& name) {
  for (const fw::Field& f : row->fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

using Test = std::function<bool(const TableView&, std::uint64_t)>;

// The filter an argument gives, if any (see "Filters" in server/README.md).
std::optional<Test> filter_of(const fw::Layout* row, const std::string& name, const json& argument) {
  if (name == "search" || field_named(row, name) != nullptr) {
    const json* value = present_value(argument);
    if (value == nullptr) return std::nullopt;
    if (value->is_string()) {
      const std::string needle = lower_ascii(value->get<std::string>());
      // An empty search text means no filter, not a filter that every text passes.
      if (needle.empty()) return std::nullopt;
      std::vector<const fw::Field*> fields;
      for (const fw::Field& f : row->fields) {
        // "search" gathers all text fields, and a match in one is enough; another name gathers
        // just the field it names.
        if (is_text(unpadded(f.layout)) && (name == "search" || f.name == name)) fields.push_back(&f);
      }
      if (fields.empty()) return std::nullopt;
      // The test outlives this call, so it owns the needle, while the field pointers borrow from
      // the row layout.
      return [fields, needle](const TableView& view, std::uint64_t i) {
        return std::any_of(fields.begin(), fields.end(), [&](const fw::Field* f) {
          const json v = view.field(i, *f);
          return v.is_string() && lower_ascii(v.get<std::string>()).find(needle) != std::string::npos;
        });
      };
    }
    const fw::Field* f = field_named(row, name);
    if (f == nullptr) return std::nullopt;
    const fw::Layout* l = unpadded(f->layout);
    // Value and field must agree in kind: true against an integer field, or 1 against a boolean
    // one, gives no filter and no error.
    if ((value->is_boolean() && is_boolean(l)) || (value->is_number_integer() && is_integer(l))) {
      const Int128 wanted = integer_of(l, *value);
      return [f, l, wanted](const TableView& view, std::uint64_t i) {
        return integer_of(l, view.field(i, *f)) == wanted;
      };
    }
    return std::nullopt;
  }
  // A date range "<x>_period" bounds the field "<x>_date"; a plain "period" the first "*_date" field.
  if (!argument.is_object() || !argument.contains("from") || !argument.contains("to")) return std::nullopt;
  const fw::Field* f = nullptr;
  if (name.ends_with("_period")) {
    // Cuts the 7 characters of "_period": "due_period" becomes "due" and then "due_date".
    f = field_named(row, name.substr(0, name.size() - 7) + "_date");
  } else if (name == "period") {
    for (const fw::Field& candidate : row->fields) {
      if (candidate.name.ends_with("_date") && is_integer(unpadded(candidate.layout))) {
        f = &candidate;
        break;
      }
    }
  }
  if (f == nullptr || !is_integer(unpadded(f->layout))) return std::nullopt;
  const json* from = present_value(argument["from"]);
  const json* to = present_value(argument["to"]);
  if (from == nullptr && to == nullptr) return std::nullopt;
  // A missing lower bound becomes 0 and a missing upper one the largest 64-bit value; both ends
  // are inclusive. Comparing packed dates as integers follows the calendar as long as the year
  // sits in the highest bits, then month, then day.
  const std::int64_t low = from != nullptr ? from->get<std::int64_t>() : 0;
  const std::int64_t high = to != nullptr ? to->get<std::int64_t>() : INT64_MAX;
  const fw::Layout* l = unpadded(f->layout);
  return [f, l, low, high](const TableView& view, std::uint64_t i) {
    const Int128 d = integer_of(l, view.field(i, *f));
    return d >= low && d <= high;
  };
}

// Sort keys of one field for the rows of a view; only the keys are held, never the rows.
struct Keys {
  // One of these lists is filled per sort, and its entry p belongs to the row at order[p].
  std::vector<Int128> integers;
  std::vector<double> reals;
  std::vector<std::string> texts;
};

// A key as a number where the field allows one: integers, booleans, optionals of them (None first)
// and date-times ({low, high} words).
std::optional<Int128> numeric_key(const fw::Layout* l, const json& v) {
  if (is_integer(l) || is_boolean(l)) return integer_of(l, v);
  if (l->kind == fw::Kind::enumeration && v.is_object()) {
    // The rank is the variant's position in the layout, so variants sort in the order they are
    // declared.
    Int128 rank = 0;
    for (const fw::Variant& variant : l->variants) {
      if (variant.name == v.value("variant", std::string())) break;
      ++rank;
    }
    const fw::Layout* payload = unpadded(l->variants.at(static_cast<std::size_t>(rank)).layout);
    Int128 inner = 0;
    if (payload->kind != fw::Kind::unit) {
      const auto k = numeric_key(payload, v.value("value", json()));
      if (!k) return std::nullopt;
      inner = *k;
    }
    // Shifting by 80 bits lets the rank outweigh a 64-bit payload, even a negative one: with None
    // at rank 0 and Some at rank 1, Some(-3) is 2^80 - 3, still above None at 0.
    return (rank << 80) + inner;
  }
  if (l->kind == fw::Kind::structure && field_named(l, "low") != nullptr &&
      field_named(l, "high") != nullptr && l->fields.size() == 2) {
    // The high word counts 2^32 times the low one, so high 1 and low 5 give 4294967301 and later
    // times get larger keys.
    return (integer_of(unpadded(field_named(l, "high")->layout), v.value("high", json())) << 32) +
           integer_of(unpadded(field_named(l, "low")->layout), v.value("low", json()));
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<const TableView> make_view(const Endpoint& table, std::shared_ptr<const TableSource> source,
                                           const std::vector<json>& arguments, std::uint32_t order_by,
                                           const TableRules& rules) {
  const auto& codes = rules.sorts;
  const fw::Layout* row = table.row;
  const fw::Field* sort_field = nullptr;
  if (order_by != 0) {
    // Sort codes are listed by their even number, which means descending; the odd number just
    // below means ascending. Orders 3 and 4 both look up code 4, and 0 asks for no sort.
    const std::uint32_t code = order_by % 2 == 0 ? order_by : order_by + 1;
    const auto it = std::find_if(codes.begin(), codes.end(), [&](const auto& c) { return c.first == code; });
    if (it == codes.end() || (sort_field = field_named(row, it->second)) == nullptr) {
      throw ViewError{"order code " + std::to_string(order_by) + " is not a sort code of " + table.path};
    }
  }
  std::vector<Test> tests;
  // Argument names come from the service description; the first argument is the options.
  for (std::size_t a = 0; a < arguments.size(); ++a) {
    // arguments[a] pairs with name a + 1 because the options have a name but no entry in
    // `arguments`; values beyond the last name are ignored.
    if (a + 1 >= table.argument_names.size()) break;
    const std::string& name = table.argument_names[a + 1];
    const auto alias = rules.filter_fields.find(name);
    if (auto test = filter_of(row, alias == rules.filter_fields.end() ? name : alias->second, arguments[a]))
      tests.push_back(std::move(*test));
  }
  // Without a filter or sort the view carries no row list, so opening it costs nothing per row.
  if (tests.empty() && sort_field == nullptr)
    return std::make_shared<TableView>(std::move(source), std::nullopt);

  // Shares the source instead of moving it: the source is still read below and handed to the final
  // view at the end.
  const auto all = std::make_shared<TableView>(source, std::nullopt);
  std::vector<std::uint32_t> order;
  if (tests.empty()) {
    order.resize(source->size());
    std::iota(order.begin(), order.end(), 0u);
  } else {
    for (std::uint64_t i = 0; i < source->size(); ++i) {
      // A row must pass every test, and rows are appended in source order, which the stable sort
      // later keeps among equal keys.
      if (std::all_of(tests.begin(), tests.end(), [&](const Test& t) { return t(*all, i); })) {
        order.push_back(static_cast<std::uint32_t>(i));
      }
    }
  }
  if (sort_field != nullptr) {
    const bool descending = order_by % 2 == 0;
    const fw::Layout* l = unpadded(sort_field->layout);
    Keys keys;
    // Keys are held by position in `order`, which is then sorted through a permutation.
    std::vector<std::uint32_t> positions(order.size());
    std::iota(positions.begin(), positions.end(), 0u);
    auto sort_by = [&](auto&& less) {
      std::stable_sort(positions.begin(), positions.end(), [&](std::uint32_t a, std::uint32_t b) {
        // Descending swaps the operands instead of reversing the result, so rows with equal keys
        // stay in source order both ways.
        return descending ? less(b, a) : less(a, b);
      });
    };
    const json probe = order.empty() ? json() : all->field(order[0], *sort_field);
    if (is_real(l)) {
      for (std::uint32_t i : order) keys.reals.push_back(real_at(*all, row, sort_field, i));
      sort_by([&](std::uint32_t a, std::uint32_t b) { return keys.reals[a] < keys.reals[b]; });
    } else if (is_integer(l) || is_boolean(l)) {
      for (std::uint32_t i : order) keys.integers.push_back(integer_at(*all, row, sort_field, i));
      sort_by([&](std::uint32_t a, std::uint32_t b) { return keys.integers[a] < keys.integers[b]; });
    } else if (order.empty() || numeric_key(l, probe)) {
      for (std::uint32_t i : order)
        keys.integers.push_back(numeric_key(l, all->field(i, *sort_field)).value_or(0));
      sort_by([&](std::uint32_t a, std::uint32_t b) { return keys.integers[a] < keys.integers[b]; });
    } else {
      // Texts compare byte by byte, so "Zeta" sorts before "alpha", unlike the search, which
      // ignores ASCII case.
      for (std::uint32_t i : order) keys.texts.push_back(text_at(*all, row, sort_field, i));
      sort_by([&](std::uint32_t a, std::uint32_t b) { return keys.texts[a] < keys.texts[b]; });
    }
    std::vector<std::uint32_t> sorted(order.size());
    // Maps sorted positions back to row numbers: order {4, 7, 9} with keys {30, 10, 20} gives
    // positions {1, 2, 0} and, ascending, rows {7, 9, 4}.
    for (std::size_t p = 0; p < positions.size(); ++p) sorted[p] = order[positions[p]];
    order = std::move(sorted);
  }
  return std::make_shared<TableView>(std::move(source), std::move(order));
}

}  // namespace peer::service
