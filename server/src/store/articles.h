#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/database.h"

// The articles area's records: articles, their bills of materials and the suppliers that deliver them.
// Other areas read them here and never write these tables. Quantities count units of
// 10^-quantity_scale; prices and costs are euro. Mutations run in one transaction each and throw
// Refusal with the client's message.
namespace peer::store {

struct BomLine {
  std::optional<std::uint32_t> id;  // none for a line not yet stored
  std::uint32_t article_id = 0;     // the component
  std::uint32_t unit_of_measure_id = 0;
  std::int64_t quantity = 0;
};

struct Bom {
  std::optional<std::uint32_t> id;  // none for a bill not yet stored
  std::uint32_t article_id = 0;     // the article it makes (set when read)
  std::string description;
  std::vector<BomLine> lines;
};

// Every field of the article form, plus its unit cost.
struct Article {
  std::optional<std::uint32_t> id;  // none for a new article
  std::string code, ean_code, description, extended_description, notes, commercial_name;
  std::string quality_control_parameters = "[]";
  std::string image;
  std::vector<Bom> bills;
  std::int64_t minimum_stock = 0, minimum_order_quantity = 0, target_quantity = 0;
  std::int64_t height = 0, width = 0, depth = 0;
  std::int64_t blister_net_weight = 0, blister_gross_weight = 0, bottle_size = 0;
  std::int64_t packages_per_pallet = 0, pieces_per_blister = 0;
  double taxable_list_price = 0, minimum_taxable_sale_price = 0;
  double minimum_taxable_transfer_price = 0, minimum_promotional_taxable_transfer_price = 0;
  double unit_cost = 0;
  std::optional<std::uint32_t> article_category_id, article_line_id, ordering_supplier_id;
  std::uint32_t unit_of_measure_id = 0;
  std::uint32_t classification_id = 0;
  std::uint32_t commercial_category_id = 0;     // 0: none
  std::uint32_t commercial_subcategory_id = 0;  // 0: none
  std::int32_t reorder_days = 0;
  std::int32_t quality_control_type = 0;  // 0 none, 1 by sample, 2 final
  bool private_label = false, hidden_boms_in_production = false, intended_for_sale = false;
};

// What most screens need of an article.
struct ArticleSummary {
  std::uint32_t id = 0;
  std::string code, description;
  std::uint32_t unit_of_measure_id = 0;
  std::string unit;  // the unit of measure's text
  double unit_cost = 0;
  std::uint32_t classification_id = 0;
  std::string classification;  // the labels from the root joined by " / "
  std::int64_t minimum_stock = 0, bottle_size = 0, pieces_per_blister = 0;
  bool has_bom = false;
};

// An article as orders offer it to customers.
struct SaleArticle {
  std::uint32_t id = 0;
  std::string code, description;
  double taxable_list_price = 0;
  std::int64_t pieces_per_blister = 0;
  std::uint32_t commercial_subcategory_id = 0;  // 0: none
  bool intended_for_sale = false;
};

// The rows behind every article select.
struct ArticleSearchRow {
  std::uint32_t id = 0;
  std::string code, description;
  std::uint32_t unit_of_measure_id = 0;
  double unit_cost = 0;
};

struct SupplierLink {
  std::uint32_t supplier_id = 0;
  std::string supplier_code;
};

// An article that a supplier delivers, with the supplier's code for it.
struct SuppliedArticle {
  std::uint32_t article_id = 0;
  std::string code, description, supplier_code;
  double unit_cost = 0;
};

// One bill that uses an article directly.
struct BomUse {
  std::uint32_t article_id = 0;  // the article the bill makes
  std::uint32_t bom_id = 0;
  std::int64_t quantity = 0;  // of the inspected article in that bill
};

// What an article must not lose before it goes: the stock ledger's view of it. The quantity on open
// supplier orders is how the ledger sees orders that still name the article.
struct ArticleStockCheck {
  std::int64_t quantity = 0;
  bool has_movements = false;
  std::int64_t ordered_quantity = 0;
};

// The names a save is checked against that live in other areas' records.
struct ArticleReferences {
  // The commercial subcategories with their category; a category 0 never matches.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> commercial_subcategories;  // {id, category}
  std::vector<std::uint32_t> commercial_categories;
};

class ArticleStore {
 public:
  explicit ArticleStore(Database& db) : db_(db) {}

  [[nodiscard]] std::optional<ArticleSummary> summary(std::uint32_t id) const;
  [[nodiscard]] std::vector<ArticleSearchRow> search_rows() const;
  // The articles intended for sale and, whatever they are, those of `also`, in code order.
  [[nodiscard]] std::vector<SaleArticle> sale_articles(const std::vector<std::uint32_t>& also = {}) const;
  [[nodiscard]] std::optional<Article> article(std::uint32_t id) const;
  // An article's bills in their order, and one bill by its id.
  [[nodiscard]] std::vector<Bom> bills(std::uint32_t article_id) const;
  [[nodiscard]] std::optional<Bom> bill(std::uint32_t bom_id) const;
  // The bills that use the article directly, in the order of the articles they make.
  [[nodiscard]] std::vector<BomUse> where_used(std::uint32_t article_id) const;
  // An article's suppliers in its order (the first one takes the orders unless another is chosen).
  [[nodiscard]] std::vector<SupplierLink> suppliers(std::uint32_t article_id) const;
  [[nodiscard]] std::vector<SuppliedArticle> supplied_by(std::uint32_t supplier_id) const;
  // Replaces what one supplier delivers: {article, supplier code} in any order; an article not listed
  // loses the supplier (and it as its ordering supplier). Refuses an unknown article.
  void replace_supplier_links(std::uint32_t supplier_id, const std::vector<SuppliedArticle>& articles);

  [[nodiscard]] std::uint64_t count_by_classification(std::uint32_t classification_id) const;
  [[nodiscard]] std::uint64_t count_by_category(std::uint32_t category_id) const;
  [[nodiscard]] std::uint64_t count_by_line(std::uint32_t line_id) const;
  [[nodiscard]] std::uint64_t count_by_unit(std::uint32_t unit_id) const;
  [[nodiscard]] std::uint64_t count_by_commercial_category(std::uint32_t category_id) const;
  [[nodiscard]] std::uint64_t count_by_commercial_subcategory(std::uint32_t subcategory_id) const;
  // Changes with every write of these records (and after a reset of the store).
  [[nodiscard]] std::int64_t version() const;
  [[nodiscard]] std::optional<std::string> unit_label(std::uint32_t unit_id) const;

  // The article handlers' writes. Insert returns the new id; `keep_bills` keeps the stored bills
  // whatever the record holds (a user who may not edit them).
  std::uint32_t insert(const Article& article, const ArticleReferences& references);
  void update(const Article& article, const ArticleReferences& references, bool keep_bills);
  // `stock` tells the ledger's view of the article inside the same transaction.
  void remove(std::uint32_t id, const std::function<ArticleStockCheck(std::uint32_t)>& stock);

 private:
  Database& db_;
};

// Whether a text is a JSON list of [text, text] pairs.
[[nodiscard]] bool quality_control_pairs(const std::string& text);

}  // namespace peer::store
