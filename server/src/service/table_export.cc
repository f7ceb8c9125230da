#include "service/table_export.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace peer::service {

using nlohmann::json;

namespace {

const char* values_of(const std::string& kind) {
  if (kind == "String") return "strings";
  if (kind == "Boolean") return "booleans";
  if (kind == "Quantity") return "quantities";
  return "numbers";  // Number and Money
}

ExportCell cell_of(const std::string& kind, const json& optional, int scale) {
  ExportCell cell;
  if (!optional.is_object() || optional.value("variant", std::string()) != "Some" ||
      !optional.contains("value")) {
    return cell;
  }
  const json& v = optional["value"];
  if (kind == "String") {
    cell.type = ExportCell::Type::text;
    cell.text = v.get<std::string>();
  } else if (kind == "Boolean") {
    cell.type = ExportCell::Type::boolean;
    cell.flag = v.get<bool>();
  } else if (kind == "Quantity") {
    cell.type = ExportCell::Type::number;
    cell.number = static_cast<double>(v.get<std::int64_t>()) / std::pow(10.0, scale);
  } else {
    cell.type = kind == "Money" ? ExportCell::Type::money : ExportCell::Type::number;
    cell.number = v.get<double>();
  }
  return cell;
}

// Sheet names are at most 31 characters and may not hold []:*?/\ .
std::string sheet_name(const std::string& name) {
  std::string out;
  for (const char c : name) {
    if (std::string_view("[]:*?/\\").find(c) == std::string_view::npos) out.push_back(c);
  }
  if (out.empty()) out = "Tabella";
  if (out.size() > 31) {
    out.resize(31);
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
  }
  return out;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool make_grid(const json& table, int scale, ExportGrid& grid, std::string& error) {
  try {
    grid.name = table.at("name").get<std::string>();
    const json& columns = table.at("columns");
    std::size_t rows = 0;
    std::vector<std::pair<std::string, const json*>> kinds;
    for (const json& column : columns) {
      grid.headers.push_back(column.at("name").get<std::string>());
      const std::string kind = column.at("kind").at("variant").get<std::string>();
      const json& values = column.at(values_of(kind));
      rows = std::max(rows, values.size());
      kinds.emplace_back(kind, &values);
    }
    grid.rows.assign(rows, std::vector<ExportCell>(kinds.size()));
    for (std::size_t c = 0; c < kinds.size(); ++c) {
      const json& values = *kinds[c].second;
      for (std::size_t r = 0; r < values.size(); ++r)
        grid.rows[r][c] = cell_of(kinds[c].first, values[r], scale);
    }
    return true;
  } catch (const json::exception& e) {
    error = std::string("table to export is malformed: ") + e.what();
    return false;
  }
}

std::string cell_text(const ExportCell& cell) {
  char buffer[64];
  switch (cell.type) {
    case ExportCell::Type::empty:
      return "";
    case ExportCell::Type::text:
      return cell.text;
    case ExportCell::Type::boolean:
      return cell.flag ? "Sì" : "No";
    case ExportCell::Type::money:
      std::snprintf(buffer, sizeof buffer, "€ %.2f", cell.number);
      return buffer;
    case ExportCell::Type::number:
      std::snprintf(buffer, sizeof buffer, "%.10g", cell.number);
      return buffer;
  }
  return "";
}

std::vector<std::uint8_t> export_xlsx(const json& table, int scale, std::string& error) {
  ExportGrid grid;
  if (!make_grid(table, scale, grid, error)) return {};
  char folder_template[] = "/tmp/vantrel-peer-XXXXXX";
  if (mkdtemp(folder_template) == nullptr) {
    error = "cannot create a temporary folder for the spreadsheet";
    return {};
  }
  const std::filesystem::path folder(folder_template);
  const std::filesystem::path file = folder / "export.xlsx";
  lxw_workbook_options options{};
  options.tmpdir = folder_template;
  lxw_workbook* workbook = workbook_new_opt(file.c_str(), &options);
  lxw_worksheet* sheet =
      workbook != nullptr ? workbook_add_worksheet(workbook, sheet_name(grid.name).c_str()) : nullptr;
  if (sheet == nullptr) {
    if (workbook != nullptr) workbook_close(workbook);
    std::filesystem::remove_all(folder);
    error = "cannot create the spreadsheet";
    return {};
  }
  lxw_format* bold = workbook_add_format(workbook);
  format_set_bold(bold);
  lxw_format* money = workbook_add_format(workbook);
  format_set_num_format(money, "\"€\" #,##0.00");
  for (std::size_t c = 0; c < grid.headers.size(); ++c) {
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), grid.headers[c].c_str(), bold);
  }
  for (std::size_t r = 0; r < grid.rows.size(); ++r) {
    const auto row = static_cast<lxw_row_t>(r + 1);
    for (std::size_t c = 0; c < grid.rows[r].size(); ++c) {
      const ExportCell& cell = grid.rows[r][c];
      const auto col = static_cast<lxw_col_t>(c);
      switch (cell.type) {
        case ExportCell::Type::empty:
          break;
        case ExportCell::Type::text:
          worksheet_write_string(sheet, row, col, cell.text.c_str(), nullptr);
          break;
        case ExportCell::Type::number:
          worksheet_write_number(sheet, row, col, cell.number, nullptr);
          break;
        case ExportCell::Type::money:
          worksheet_write_number(sheet, row, col, cell.number, money);
          break;
        case ExportCell::Type::boolean:
          worksheet_write_boolean(sheet, row, col, cell.flag ? 1 : 0, nullptr);
          break;
      }
    }
  }
  const lxw_error status = workbook_close(workbook);
  std::vector<std::uint8_t> bytes;
  if (status == LXW_NO_ERROR) {
    bytes = read_file(file);
  } else {
    error = std::string("cannot write the spreadsheet: ") + lxw_strerror(status);
  }
  std::filesystem::remove_all(folder);
  return bytes;
}

std::vector<std::uint8_t> export_pdf(const json& table, int scale, std::string& error) {
  ExportGrid grid;
  if (!make_grid(table, scale, grid, error)) return {};
  constexpr double kWidth = 842, kHeight = 595, kMargin = 36, kLine = 14,
                   kFontSize = 9;  // A4 landscape, points
  std::vector<std::uint8_t> bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &bytes, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontSize);
  const std::size_t columns = std::max<std::size_t>(1, grid.headers.size());
  const double column_width = (kWidth - 2 * kMargin) / static_cast<double>(columns);
  auto draw_row = [&](const std::vector<std::string>& cells, double y, bool header) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           header ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const double x = kMargin + static_cast<double>(c) * column_width;
      cairo_save(cr);
      cairo_rectangle(cr, x, y - kLine, column_width - 4, kLine + 4);
      cairo_clip(cr);
      cairo_move_to(cr, x, y);
      cairo_show_text(cr, cells[c].c_str());
      cairo_restore(cr);
    }
  };
  auto page_start = [&]() {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, kMargin, kMargin);
    cairo_show_text(cr, grid.name.c_str());
    cairo_set_font_size(cr, kFontSize);
    draw_row(grid.headers, kMargin + 2 * kLine, true);
    return kMargin + 3 * kLine;
  };
  double y = page_start();
  for (const auto& row : grid.rows) {
    if (y > kHeight - kMargin) {
      cairo_show_page(cr);
      y = page_start();
    }
    std::vector<std::string> cells;
    cells.reserve(row.size());
    for (const ExportCell& cell : row) cells.push_back(cell_text(cell));
    draw_row(cells, y, false);
    y += kLine;
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot write the PDF: ") + cairo_status_to_string(status);
    return {};
  }
  return bytes;
}

}  // namespace peer::service
