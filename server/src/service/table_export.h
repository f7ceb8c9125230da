#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flatweave/layout.h"
#include "service/table_cursor.h"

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
// The same into `out`, reusing its storage.
void cell_text(const ExportCell& cell, std::string& out);

// The GenericTable of rows of a table stream: one column per field of the row record, texts as String,
// split 64-bit integers (the quantities of table rows) as Quantity, other numbers as Number.
[[nodiscard]] nlohmann::json generic_table_of(const std::string& name, const flatweave::Layout* row,
                                              const nlohmann::json& rows);

// Rows to export, read once in order: each call fills one cell per header.
class ExportRows {
 public:
  virtual ~ExportRows() = default;
  virtual bool next(std::vector<ExportCell>& cells) = 0;
};

// The most cells a client's own table may bring to an export.
inline constexpr std::size_t kExportCellBudget = 2'000'000;

struct ExportSheet {
  std::string name;
  std::vector<std::string> headers;
  ExportRows& rows;
};

[[nodiscard]] std::unique_ptr<ExportRows> grid_rows(const ExportGrid& grid);
// The rest of a table stream's rows, one column per field of its record, the cells that
// generic_table_of would give; the headers are the field names.
[[nodiscard]] std::unique_ptr<ExportRows> cursor_rows(const flatweave::Layout* row, RowCursor& cursor,
                                                      int quantity_scale);
[[nodiscard]] std::vector<std::string> field_headers(const flatweave::Layout* row);

// A written export file, unlinked at once: it lasts as long as its holders and is read in chunks.
class ExportFile {
 public:
  explicit ExportFile(int descriptor);
  ~ExportFile();
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Throws std::runtime_error when the file cannot be read.
  [[nodiscard]] std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t length) const;
  [[nodiscard]] std::string sha256_hex() const;

 private:
  int descriptor_;
  std::uint64_t size_ = 0;
};

// Writes the rows as a PDF ("Pdf") or a spreadsheet (any other format) as they are read, so that
// memory stays flat in the number of rows; null with `error` set when writing fails.
[[nodiscard]] std::shared_ptr<const ExportFile> write_export(const std::string& format,
                                                             const ExportSheet& sheet, std::string& error);

[[nodiscard]] std::vector<std::uint8_t> export_xlsx(const nlohmann::json& table, int quantity_scale,
                                                    std::string& error);
[[nodiscard]] std::vector<std::uint8_t> export_pdf(const nlohmann::json& table, int quantity_scale,
                                                   std::string& error);

}  // namespace peer::service
