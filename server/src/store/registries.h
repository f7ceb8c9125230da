#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

// The settings area's registries: simple ones (an id and a text), trees, municipalities, sales agents
// and payment methods. Lists come in id order; a search keeps the rows whose texts contain it, ASCII
// letters compared without case (empty keeps all). Mutations run in one transaction each and throw
// Refusal with the client's message.
namespace peer::store {

enum class SimpleRegistry { locations, article_categories, article_lines };
enum class TreeRegistry { customer_groups, customer_classifications, article_classifications };

struct LabelRow {
  std::uint32_t id = 0;
  std::string value;
};

struct TreeNode {
  std::uint32_t id = 0;
  std::uint32_t parent_id = 0;  // 0 at the root
  std::string name;
  std::string label_path;  // the names from the root joined by " / "
  std::string id_path;     // the ancestors' ids, each after ">"
};

struct Municipality {
  std::uint32_t id = 0;
  std::string comune, provincia, regione, cap;
  std::int64_t istat = 0, prefisso = 0, nazione = 0;
  std::string cod_fisco, provincia_e;
  bool editable = true;
};

struct Agent {
  std::uint32_t id = 0;
  std::string ragione_sociale;
  std::int64_t codice = 0;
  std::optional<std::uint32_t> sede;  // a municipality
  bool reverse_charge = false;
  std::string partita_iva, codice_fiscale, codice_sdi, indirizzo, email, pec, tel1, tel2;
};

struct PaymentMethod {
  std::uint32_t id = 0;
  std::string metodo;
  std::int64_t codice = 0;
  std::string sigla;
};

// Checks another area makes before a record it may use goes; it throws Refusal to keep the record.
using InUseCheck = std::function<void(std::uint32_t id)>;

struct CommercialCategory {
  std::uint32_t id = 0;
  std::string name;
  std::string image;  // a file-server id, a path or an address; empty for none
};

struct CommercialSubcategoryRecord {
  std::uint32_t id = 0, category_id = 0;
  std::string name;
  double discount_1 = 0, discount_2 = 0, discount_3 = 0, agent_commission = 0;
};

enum class NamedListKind { customers = 1, articles = 2 };

struct NamedList {
  std::uint32_t id = 0;
  std::string name;
  std::vector<std::uint32_t> member_ids;  // in the order they were chosen
};

// Whether a record of the list's kind exists (another area's answer).
using MemberCheck = std::function<bool(std::uint32_t id)>;

struct Canvas {
  std::uint32_t id = 0;
  std::string name;
  std::uint32_t start_date = 0, end_date = 0;  // packed dates
  double discount = 0;
  std::vector<std::uint32_t> customer_list_ids, article_list_ids;
};

// A discount or commission users enter: a whole number from 0 to 100.
[[nodiscard]] bool percentage(double value);

// The longest text a registry keeps (in characters), as its screens' inputs take it, and the deepest a
// tree goes (a root is level 1).
inline constexpr std::size_t kMaximumTextCharacters = 255;
inline constexpr int kMaximumTreeDepth = 16;

namespace registries {

std::vector<LabelRow> simple(Database& db, SimpleRegistry kind, const std::string& search = {});
std::optional<std::string> simple_entry(Database& db, SimpleRegistry kind, std::uint32_t id);
// id none appends with the next id; some replaces that entry's text.
void save_simple(Database& db, SimpleRegistry kind, std::optional<std::uint32_t> id,
                 const std::string& value);
void delete_simple(Database& db, SimpleRegistry kind, std::uint32_t id, const InUseCheck& check = {});

// Search in the node's own name.
std::vector<TreeNode> tree(Database& db, TreeRegistry kind, const std::string& search = {});
std::optional<TreeNode> tree_node(Database& db, TreeRegistry kind, std::uint32_t id);
void insert_tree(Database& db, TreeRegistry kind, std::uint32_t parent_id, const std::string& name);
void rename_tree(Database& db, TreeRegistry kind, std::uint32_t id, const std::string& name);
void delete_tree(Database& db, TreeRegistry kind, std::uint32_t id, const InUseCheck& check);

// Search in name, province, region and postal code.
std::vector<Municipality> municipalities(Database& db, const std::string& search = {});
std::optional<Municipality> municipality(Database& db, std::uint32_t id);
// m.id is ignored; id none appends an editable municipality.
void save_municipality(Database& db, std::optional<std::uint32_t> id, const Municipality& m);
void delete_municipality(Database& db, std::uint32_t id, const InUseCheck& check);

// Search in the business name.
std::vector<Agent> agents(Database& db, const std::string& search = {});
std::optional<Agent> agent(Database& db, std::uint32_t id);
void save_agent(Database& db, std::optional<std::uint32_t> id, const Agent& a);
void delete_agent(Database& db, std::uint32_t id, const InUseCheck& check);

std::vector<PaymentMethod> payment_methods(Database& db);
std::optional<PaymentMethod> payment_method(Database& db, std::uint32_t id);
void save_payment_method(Database& db, std::optional<std::uint32_t> id, const PaymentMethod& m);
void delete_payment_method(Database& db, std::uint32_t id);

// Commercial categories and their subcategories, in id order. Saves return the id; a blank name, a
// discount or commission that is no percentage, or a subcategory of an unknown category is refused.
std::vector<CommercialCategory> commercial_categories(Database& db);
std::optional<CommercialCategory> commercial_category(Database& db, std::uint32_t id);
std::uint32_t save_commercial_category(Database& db, std::optional<std::uint32_t> id,
                                       const CommercialCategory& category);
// `check` runs for the category and for each of its subcategories, which go with it.
void delete_commercial_category(Database& db, std::uint32_t id, const InUseCheck& category_check,
                                const InUseCheck& subcategory_check);
std::vector<CommercialSubcategoryRecord> commercial_subcategories(Database& db, std::uint32_t category_id);
// Every category's subcategories, by category and then id.
std::vector<CommercialSubcategoryRecord> all_commercial_subcategories(Database& db);
std::optional<CommercialSubcategoryRecord> commercial_subcategory(Database& db, std::uint32_t id);
std::uint32_t save_commercial_subcategory(Database& db, std::optional<std::uint32_t> id,
                                          const CommercialSubcategoryRecord& subcategory);
void delete_commercial_subcategory(Database& db, std::uint32_t id, const InUseCheck& check);

// Named lists of one kind, in id order. A save refuses a blank name, a member `known` denies, and a
// member given twice; a list a canvas uses cannot be deleted.
std::vector<LabelRow> named_lists(Database& db, NamedListKind kind);
std::optional<NamedList> named_list(Database& db, NamedListKind kind, std::uint32_t id);
std::uint32_t save_named_list(Database& db, NamedListKind kind, std::optional<std::uint32_t> id,
                              const std::string& name, const std::vector<std::uint32_t>& member_ids,
                              const MemberCheck& known);
void delete_named_list(Database& db, NamedListKind kind, std::uint32_t id);

// Canvases in id order. A save refuses a blank name, a discount that is no percentage, an end before the
// start and a list that is not of its kind.
std::vector<Canvas> canvases(Database& db);
std::optional<Canvas> canvas(Database& db, std::uint32_t id);
std::uint32_t save_canvas(Database& db, std::optional<std::uint32_t> id, const Canvas& canvas);
void delete_canvas(Database& db, std::uint32_t id);

}  // namespace registries

// Whether a text is empty or only white space (a name that may not be saved).
bool blank(const std::string& text);

}  // namespace peer::store
