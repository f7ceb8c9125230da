#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

[[nodiscard]] std::vector<std::uint8_t> export_xlsx(const nlohmann::json& table, int quantity_scale,
                                                    std::string& error);
[[nodiscard]] std::vector<std::uint8_t> export_pdf(const nlohmann::json& table, int quantity_scale,
                                                   std::string& error);

}  // namespace peer::service
