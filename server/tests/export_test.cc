#include <gtest/gtest.h>

#include "service/table_export.h"

namespace peer::service {
namespace {

using nlohmann::json;

json some(json v) { return {{"variant", "Some"}, {"value", std::move(v)}}; }
json none() { return {{"variant", "None"}}; }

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
  EXPECT_DOUBLE_EQ(grid.rows[1][3].number, -0.25);
  EXPECT_EQ(grid.rows[2][0].type, ExportCell::Type::empty);
  EXPECT_EQ(grid.rows[2][1].type, ExportCell::Type::empty);  // a shorter column leaves its cells empty
  EXPECT_EQ(cell_text(grid.rows[0][1]), "€ 1.50");
}

TEST(Export, MalformedTableIsRefused) {
  json t = sample();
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
  EXPECT_EQ(std::string(xlsx.begin(), xlsx.begin() + 2), "PK");
  const std::string all(xlsx.begin(), xlsx.end());
  EXPECT_NE(all.find("xl/worksheets/sheet1.xml"), std::string::npos);
  const auto pdf = export_pdf(sample(), 3, error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + 5), "%PDF-");
}

}  // namespace
}  // namespace peer::service
