/*
 * Follows a table on its way to a spreadsheet or a PDF: typed columns, or rows described by a
 * structure, become a grid of cells, and the writers turn rows into bytes. Failure is reported
 * through an empty or null result together with an error text, so the tests look at both. The
 * files are checked by markers in their raw bytes, not by opening them, and the last test goes to
 * the writer directly to reach the limits of a sheet.
 */
#include <gtest/gtest.h>

#include "service/table_cursor.h"
#include "service/table_export.h"
#include "service/table_source.h"

namespace peer::service {
namespace {

using nlohmann::json;

json some(json v) { return {{"variant", "Some"}, {"value", std::move(v)}}; }
json none() { return {{"variant", "None"}}; }

// Every column carries all four value lists, but just the one named by values is filled; it has to
// be the list that belongs to kind.
json column(const char* name, const char* kind, const char* values, json list) {
  json c = {{"name", name},
            {"strings", json::array()},
            {"numbers", json::array()},
            {"booleans", json::array()},
            {"quantities", json::array()},
            {"kind", {{"variant", kind}}}};
  c[values] = std::move(list);
  return c;
}

// Prezzo has two values where the other columns have three, so the third row lacks a price.
// Quantities are whole numbers, read with the scale passed to make_grid: at scale 3, 12500 is
// 12.5.
json sample() {
  return {{"name", "Giacenze [magazzino]"},
          {"columns",
           {column("Articolo", "String", "strings", {some("Vite M4"), some("Dado"), none()}),
            column("Prezzo", "Money", "numbers", {some(1.5), some(0.25)}),
            column("Attivo", "Boolean", "booleans", {some(true), some(false), some(true)}),
            column("Quantità", "Quantity", "quantities", {some(12500), some(-250), none()})}}};
}

TEST(Export, GridTakesEachKindsValues) {
  ExportGrid grid;
  std::string error;
  ASSERT_TRUE(make_grid(sample(), 3, grid, error)) << error;
  ASSERT_EQ(grid.rows.size(), 3u);
  EXPECT_EQ(grid.headers[3], "Quantità");
  EXPECT_EQ(grid.rows[0][0].text, "Vite M4");
  EXPECT_EQ(grid.rows[0][1].type, ExportCell::Type::money);
  // -250 at scale 3 is -250 / 1000 = -0.25.
  EXPECT_DOUBLE_EQ(grid.rows[1][3].number, -0.25);
  EXPECT_EQ(grid.rows[2][0].type, ExportCell::Type::empty);
  EXPECT_EQ(grid.rows[2][1].type, ExportCell::Type::empty);  // a shorter column leaves its cells empty
  EXPECT_EQ(cell_text(grid.rows[0][1]), "€ 1.50");
}

TEST(Export, TableRowsBecomeOneColumnPerField) {
  flatweave::Registry r;
  const auto* optional = r.enumeration("OptionalString", flatweave::Scalar::u8,
                                       {{"None", {0, r.unit()}}, {"Some", {1, r.string_ref()}}}, 8);
  const auto* row = r.structure("Row", {{"id", r.padded(r.scalar(flatweave::Scalar::u32), 4)},
                                        {"name", r.pooled_str()},
                                        {"stock", r.scalar(flatweave::Scalar::i64, true)},
                                        {"note", optional}});
  // The signed 64-bit stock comes as two unsigned halves. Upper 0xFFFFFFFF with lower 0xFFFFFF06
  // is -250, since 0x100000000 - 0xFFFFFF06 = 250; the second row has upper 0 and so is plainly
  // 1500.
  const json rows = {
      {{"id", 1},
       {"name", "Vite"},
       {"stock", {{"upper", 0xFFFFFFFFu}, {"lower", 0xFFFFFF06u}}},
       {"note", some("ok")}},
      {{"id", 2}, {"name", "Dado"}, {"stock", {{"upper", 0}, {"lower", 1500}}}, {"note", none()}}};
  ExportGrid grid;
  std::string error;
  ASSERT_TRUE(make_grid(generic_table_of("get_rows", row, rows), 3, grid, error)) << error;
  // The headers are the field names in the order of the structure.
  EXPECT_EQ(grid.headers, (std::vector<std::string>{"id", "name", "stock", "note"}));
  ASSERT_EQ(grid.rows.size(), 2u);
  EXPECT_DOUBLE_EQ(grid.rows[0][0].number, 1);
  EXPECT_EQ(grid.rows[1][1].text, "Dado");
  EXPECT_DOUBLE_EQ(grid.rows[0][2].number, -0.25);  // split -250 at quantity scale 3
  EXPECT_DOUBLE_EQ(grid.rows[1][2].number, 1.5);
  EXPECT_EQ(grid.rows[0][3].text, "ok");
  EXPECT_EQ(grid.rows[1][3].type, ExportCell::Type::empty);
}

TEST(Export, MalformedTableIsRefused) {
  json t = sample();
  // Prezzo still says it is Money but no longer has the list its values are read from.
  t["columns"][1].erase("numbers");
  std::string error;
  EXPECT_TRUE(export_xlsx(t, 3, error).empty());
  EXPECT_FALSE(error.empty());
}

TEST(Export, WritesAWorkbookAndAPdf) {
  std::string error;
  const auto xlsx = export_xlsx(sample(), 3, error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_GT(xlsx.size(), 100u);
  // An xlsx file is a zip archive, which begins with PK and keeps the names of its entries
  // uncompressed, so the sheet's path can be found in the raw bytes.
  EXPECT_EQ(std::string(xlsx.begin(), xlsx.begin() + 2), "PK");
  const std::string all(xlsx.begin(), xlsx.end());
  EXPECT_NE(all.find("xl/worksheets/sheet1.xml"), std::string::npos);
  const auto pdf = export_pdf(sample(), 3, error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");
}

// A table of `rows` rows of one text column, as a client's table would bring it.
json texts(std::size_t rows, const std::string& text) {
  json values = json::array();
  // Adds a space and the row number, so texts differ by row and even the first is two characters
  // longer than the text given.
  for (std::size_t i = 0; i < rows; ++i) values.push_back(some(text + " " + std::to_string(i)));
  return {{"name", "Righe"}, {"columns", {column("Testo", "String", "strings", values)}}};
}

std::size_t pages_of(const std::vector<std::uint8_t>& pdf) {
  const std::string all(pdf.begin(), pdf.end());
  std::size_t pages = 0;
  for (std::size_t at = all.find("/Type /Page"); at != std::string::npos;
       at = all.find("/Type /Page", at + 1)) {
    // "/Type /Page" also matches the start of "/Type /Pages", the node that groups the pages, so
    // the twelve characters of the longer form are compared and left out of the count.
    if (all.compare(at, 12, "/Type /Pages") != 0) ++pages;
  }
  return pages;
}

TEST(Export, PdfPagesHoldThirtyFiveRowsEach) {
  struct Case {
    std::size_t rows;
    std::size_t pages;
  };
  // The cases sit on both sides of each page break: 35 rows fill one page and 36 need a second, 70
  // fill two and 71 need a third. A table without rows still gives one page.
  for (const Case& c : {Case{0, 1}, Case{35, 1}, Case{36, 2}, Case{70, 2}, Case{71, 3}}) {
    std::string error;
    const auto pdf = export_pdf(texts(c.rows, "Caffè"), 3, error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(pages_of(pdf), c.pages) << c.rows << " rows";
  }
}

TEST(Export, PdfOfATextThatIsNotUtf8FailsInsteadOfEndingEarly) {
  json table = texts(50, "Vite");
  // The byte 0xFF cannot occur in UTF-8. Row 40 falls on the second page, after the 35 rows of the
  // first, so the failure comes when a page is already filled, and the result must still be empty.
  table["columns"][0]["strings"][40] = some(std::string("Dado \xff"));
  std::string error;
  EXPECT_TRUE(export_pdf(table, 3, error).empty());
  EXPECT_NE(error.find("cannot write the PDF"), std::string::npos) << error;
}

// What a sheet cannot hold fails the workbook, instead of being left out of a file that succeeds.
TEST(Export, WorkbookOfWhatASheetCannotHoldFails) {
  flatweave::Registry r;
  const auto* row = r.structure("Row", {{"id", r.padded(r.scalar(flatweave::Scalar::u32), 4)}});
  struct Case {
    const char* name;
    std::size_t text;    // the length of the one text of a one-row table, or 0
    std::uint64_t rows;  // else rows of one number
    bool written;
  };
  // A cell holds at most 32767 characters and a sheet 1048576 rows. The header takes one row,
  // which leaves 1048575 for data, so each limit is tried at its last good value and one past it.
  for (const Case& c : {Case{"longest_text", 32767, 0, true}, Case{"text_past_a_cell", 32768, 0, false},
                        Case{"last_row", 0, 1048575, true}, Case{"row_past_the_sheet", 0, 1048576, false}}) {
    std::string error;
    std::shared_ptr<const ExportFile> file;
    if (c.text != 0) {
      ExportGrid grid;
      // texts() appends " 0" to the only row, so two characters fewer here give exactly c.text in
      // the cell.
      ASSERT_TRUE(make_grid(texts(1, std::string(c.text - 2, 'x')), 3, grid, error)) << error;
      const auto rows = grid_rows(grid);
      file = write_export("Xlsx", ExportSheet{grid.name, grid.headers, *rows}, error);
    } else {
      // Reads the numbers through a cursor over generated rows, so a million rows need no JSON
      // table.
      const auto cursor =
          view_cursor(row, std::make_shared<TableView>(generated_rows(row, c.rows, 1), std::nullopt));
      const auto rows = cursor_rows(row, *cursor, 3);
      file = write_export("Xlsx", ExportSheet{"Righe", field_headers(row), *rows}, error);
    }
    // A null file means that nothing was written; the error text must agree with it, empty on
    // success and naming the spreadsheet on failure.
    EXPECT_EQ(file != nullptr, c.written) << c.name;
    if (c.written) {
      EXPECT_TRUE(error.empty()) << c.name << ": " << error;
    } else {
      EXPECT_NE(error.find("cannot write the spreadsheet"), std::string::npos) << c.name << ": " << error;
    }
  }
}

}  // namespace
}  // namespace peer::service
