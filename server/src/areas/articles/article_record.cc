/*
 * Converts an article between its JSON record and the store's struct. Tables of field name and
 * member pointer, one per value type, drive both directions, so a field added to a table is read
 * and written alike. The two 32-bit integers and the nested bills of materials are handled by hand
 * in each direction and have to be changed in both places. The values themselves are not checked
 * here beyond their JSON type.
 */
#include "areas/articles/article_record.h"

#include <string>
#include <utility>
#include <vector>

#include "service/lookups_rows.h"

namespace peer::areas::articles {

namespace {

using nlohmann::json;
using service::lookup_rows::optional_id;
using service::lookup_rows::some_id;

// Record fields and the article's members they carry, by kind.
const std::vector<std::pair<const char*, std::string store::Article::*>>& texts() {
  // The tables are built on first use and shared by later calls. The names are the JSON keys, so
  // renaming one changes what clients must send and what they receive.
  static const std::vector<std::pair<const char*, std::string store::Article::*>> all = {
      {"code", &store::Article::code},
      {"ean_code", &store::Article::ean_code},
      {"description", &store::Article::description},
      {"extended_description", &store::Article::extended_description},
      {"notes", &store::Article::notes},
      {"commercial_name", &store::Article::commercial_name},
      {"quality_control_parameters", &store::Article::quality_control_parameters},
      {"image", &store::Article::image}};
  return all;
}

const std::vector<std::pair<const char*, std::int64_t store::Article::*>>& quantities() {
  // These are whole numbers in JSON. A fraction is not refused by the JSON library but cut toward
  // zero, so 2.7 is stored as 2.
  static const std::vector<std::pair<const char*, std::int64_t store::Article::*>> all = {
      {"minimum_stock", &store::Article::minimum_stock},
      {"minimum_order_quantity", &store::Article::minimum_order_quantity},
      {"target_quantity", &store::Article::target_quantity},
      {"height", &store::Article::height},
      {"width", &store::Article::width},
      {"depth", &store::Article::depth},
      {"blister_net_weight", &store::Article::blister_net_weight},
      {"blister_gross_weight", &store::Article::blister_gross_weight},
      {"bottle_size", &store::Article::bottle_size},
      {"packages_per_pallet", &store::Article::packages_per_pallet},
      {"pieces_per_blister", &store::Article::pieces_per_blister}};
  return all;
}

const std::vector<std::pair<const char*, double store::Article::*>>& prices() {
  // Floating-point values; a JSON integer such as 12 is accepted too and becomes 12.0.
  static const std::vector<std::pair<const char*, double store::Article::*>> all = {
      {"taxable_list_price", &store::Article::taxable_list_price},
      {"minimum_taxable_sale_price", &store::Article::minimum_taxable_sale_price},
      {"minimum_taxable_transfer_price", &store::Article::minimum_taxable_transfer_price},
      {"minimum_promotional_taxable_transfer_price",
       &store::Article::minimum_promotional_taxable_transfer_price}};
  return all;
}

const std::vector<std::pair<const char*, std::optional<std::uint32_t> store::Article::*>>& optionals() {
  // Members that may have no value. They pass through some_id and optional_id instead of a plain
  // get, and id is among them, so a record can come without an article id; the key itself must
  // still be present.
  static const std::vector<std::pair<const char*, std::optional<std::uint32_t> store::Article::*>> all = {
      {"id", &store::Article::id},
      {"article_category_id", &store::Article::article_category_id},
      {"article_line_id", &store::Article::article_line_id},
      {"ordering_supplier_id", &store::Article::ordering_supplier_id}};
  return all;
}

const std::vector<std::pair<const char*, std::uint32_t store::Article::*>>& ids() {
  // Unlike the optional ids, these must be numbers: a null makes the conversion throw.
  static const std::vector<std::pair<const char*, std::uint32_t store::Article::*>> all = {
      {"unit_of_measure_id", &store::Article::unit_of_measure_id},
      {"classification_id", &store::Article::classification_id},
      {"commercial_category_id", &store::Article::commercial_category_id},
      {"commercial_subcategory_id", &store::Article::commercial_subcategory_id}};
  return all;
}

const std::vector<std::pair<const char*, bool store::Article::*>>& flags() {
  // Only JSON true and false are accepted; a 0 or 1 throws.
  static const std::vector<std::pair<const char*, bool store::Article::*>> all = {
      {"private_label", &store::Article::private_label},
      {"hidden_boms_in_production", &store::Article::hidden_boms_in_production},
      {"intended_for_sale", &store::Article::intended_for_sale}};
  return all;
}

}  // namespace

// Reads with at(), so a single missing key throws and the caller gets no half-filled article. Keys
// that no table names are ignored.
store::Article article_of(const json& r) {
  store::Article a;
  for (const auto& [name, member] : texts()) a.*member = r.at(name).get<std::string>();
  for (const auto& [name, member] : quantities()) a.*member = r.at(name).get<std::int64_t>();
  for (const auto& [name, member] : prices()) a.*member = r.at(name).get<double>();
  for (const auto& [name, member] : optionals()) a.*member = some_id(r.at(name));
  for (const auto& [name, member] : ids()) a.*member = r.at(name).get<std::uint32_t>();
  for (const auto& [name, member] : flags()) a.*member = r.at(name).get<bool>();
  // The 32-bit integers stand outside the tables, whose member pointers each fix one type.
  a.reorder_days = r.at("reorder_days").get<std::int32_t>();
  a.quality_control_type = r.at("quality_control_type").get<std::int32_t>();
  // Bills and their ingredients keep the order of the record. The ids of both are optional, while
  // an ingredient's article, unit and quantity are required.
  for (const json& b : r.at("bills_of_materials")) {
    store::Bom bom;
    bom.id = some_id(b.at("id"));
    bom.description = b.at("description").get<std::string>();
    for (const json& l : b.at("ingredients")) {
      // The values are given by position, so this order must follow the members of BomLine.
      bom.lines.push_back({some_id(l.at("id")), l.at("article_id").get<std::uint32_t>(),
                           l.at("unit_of_measure_id").get<std::uint32_t>(),
                           l.at("quantity").get<std::int64_t>()});
    }
    a.bills.push_back(std::move(bom));
  }
  return a;
}

// Writes the same keys that article_of reads, so a record fetched by a client can be edited and
// sent back whole.
json record_of(const store::Article& a) {
  json r = json::object();
  for (const auto& [name, member] : texts()) r[name] = a.*member;
  for (const auto& [name, member] : quantities()) r[name] = a.*member;
  for (const auto& [name, member] : prices()) r[name] = a.*member;
  for (const auto& [name, member] : optionals()) r[name] = optional_id(a.*member);
  for (const auto& [name, member] : ids()) r[name] = a.*member;
  for (const auto& [name, member] : flags()) r[name] = a.*member;
  r["reorder_days"] = a.reorder_days;
  r["quality_control_type"] = a.quality_control_type;
  // Starting from an explicit array makes an article without bills give [] instead of null; the
  // same holds for a bill without ingredients.
  json bills = json::array();
  for (const store::Bom& b : a.bills) {
    json lines = json::array();
    for (const store::BomLine& l : b.lines) {
      lines.push_back({{"quantity", l.quantity},
                       {"id", optional_id(l.id)},
                       {"article_id", l.article_id},
                       {"unit_of_measure_id", l.unit_of_measure_id}});
    }
    bills.push_back({{"description", b.description}, {"ingredients", lines}, {"id", optional_id(b.id)}});
  }
  r["bills_of_materials"] = bills;
  return r;
}

}  // namespace peer::areas::articles
