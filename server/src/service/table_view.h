#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/catalog.h"
#include "service/table_source.h"

// The rows one table stream serves: its source, filtered by the endpoint's arguments and put in the
// order its sort code asks for. An unfiltered table in its default order keeps no index at all.
namespace peer::service {

class TableView {
 public:
  TableView(std::shared_ptr<const TableSource> source, std::optional<std::vector<std::uint32_t>> order)
      : source_(std::move(source)), order_(std::move(order)) {}

  [[nodiscard]] std::uint64_t size() const { return order_ ? order_->size() : source_->size(); }
  [[nodiscard]] json row(std::uint64_t i) const { return source_->row(source_index(i)); }
  [[nodiscard]] json field(std::uint64_t i, const flatweave::Field& f) const {
    return source_->field(source_index(i), f);
  }
  bool cell(std::uint64_t i, std::size_t k, Cell& out) const {
    return source_->cell(source_index(i), k, out);
  }
  bool write_row(std::uint64_t i, RowBatchWriter& batch) const {
    return source_->write_row(source_index(i), batch);
  }

 private:
  std::uint64_t source_index(std::uint64_t i) const { return order_ ? order_->at(i) : i; }
  std::shared_ptr<const TableSource> source_;
  std::optional<std::vector<std::uint32_t>> order_;
};

struct ViewError {
  std::string message;
};

// What the data set says of one table: its sort codes (even code -> row field) and the row field
// that an argument filters where its name differs from the field's.
struct TableRules {
  std::vector<std::pair<std::uint32_t, std::string>> sorts;
  std::map<std::string, std::string> filter_fields;
};

// Filters `source` by `arguments` (the endpoint's arguments after the options, export format excluded)
// and sorts it by `order_by`; throws ViewError for a code the table does not know.
[[nodiscard]] std::shared_ptr<const TableView> make_view(const Endpoint& table,
                                                         std::shared_ptr<const TableSource> source,
                                                         const std::vector<json>& arguments,
                                                         std::uint32_t order_by, const TableRules& rules);

// The row count and the exact sums of every numeric field over the view: integers (split ones
// included) as decimal texts summed in 128 bits, floating-point fields as numbers.
[[nodiscard]] json view_totals(const Endpoint& table, const TableView& view);

}  // namespace peer::service
