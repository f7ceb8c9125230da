#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The demo article catalog: thousands of articles generated from the data set's "article_catalog"
// section (seed, count and one family of names per classification leaf), the same on every start.
namespace peer::app {

struct DemoArticle {
  std::uint32_t id = 0;
  std::string code;
  std::string description;
  std::uint32_t unit_id = 0;
  double unit_cost = 0;  // euro
  std::uint32_t classification_id = 0;
  std::uint32_t category_id = 0;
  std::optional<std::uint32_t> line_id;
  std::optional<std::uint32_t> commercial_subcategory_id;
  std::vector<std::uint32_t> supplier_ids;  // the first one takes the orders
};

struct DemoCatalogError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class DemoCatalog {
 public:
  // Throws DemoCatalogError when the section is malformed; a null section gives no articles.
  static DemoCatalog generate(const nlohmann::json& section);

  [[nodiscard]] const std::vector<DemoArticle>& articles() const { return articles_; }
  [[nodiscard]] const DemoArticle* find(std::uint32_t id) const;
  // The articles a supplier delivers, in article order.
  [[nodiscard]] std::vector<const DemoArticle*> supplied_by(std::uint32_t supplier_id) const;

 private:
  std::vector<DemoArticle> articles_;
  std::map<std::uint32_t, std::vector<std::size_t>> by_supplier_;
};

// The catalog of a data set document, generated once for each distinct "article_catalog" section.
std::shared_ptr<const DemoCatalog> demo_catalog_of(const nlohmann::json& document);

}  // namespace peer::app
