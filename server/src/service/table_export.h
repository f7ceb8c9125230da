#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flatweave/layout.h"

// Files made from a GenericTable: {name, columns: [{name, strings, numbers, booleans, quantities, kind}]}.
namespace peer::service {

struct ExportCell {
  enum class Type { empty, text, number, money, boolean };
  Type type = Type::empty;
  std::string text;
  double number = 0;
  bool flag = false;
};

// The table as rows of cells; the column that belongs to each kind supplies the values.
struct ExportGrid {
  std::string name;
  std::vector<std::string> headers;
  std::vector<std::vector<ExportCell>> rows;
};

[[nodiscard]] bool make_grid(const nlohmann::json& table, int quantity_scale, ExportGrid& grid,
                             std::string& error);
[[nodiscard]] std::string cell_text(const ExportCell& cell);

// The GenericTable of rows of a table stream: one column per field of the row record, texts as String,
// split 64-bit integers (the quantities of table rows) as Quantity, other numbers as Number.
[[nodiscard]] nlohmann::json generic_table_of(const std::string& name, const flatweave::Layout* row,
                                              const nlohmann::json& rows);

[[nodiscard]] std::vector<std::uint8_t> export_xlsx(const nlohmann::json& table, int quantity_scale,
                                                    std::string& error);
[[nodiscard]] std::vector<std::uint8_t> export_pdf(const nlohmann::json& table, int quantity_scale,
                                                   std::string& error);

}  // namespace peer::service
