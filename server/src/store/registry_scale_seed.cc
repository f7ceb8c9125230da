/*
 * Grows the customer and supplier tables to the totals a recipe asks for by copying rows already
 * there. seed_registry_scale reads the recipe and builds the SQL; fill runs the loop for either
 * table, taking models in rotation, giving each copy the next id, and calling back to copy the
 * rows that belong to the model. The copy's id also yields its name suffix, its VAT number and,
 * for customers, its code. Inserts run in whatever transaction the caller holds, as none is opened
 * here.
 */
#include "store/registry_scale_seed.h"

#include <string>
#include <vector>

#include "store/database.h"

namespace peer::store {

namespace {

using nlohmann::json;
using SQLite::Statement;

// Bodies of the added VAT numbers, apart from the data set's and from each other's.
constexpr std::uint64_t kCustomerVatBase = 6000000000;
// The two bases lie 1000000000 apart, so customer and supplier bodies cannot meet while ids stay
// below that gap.
constexpr std::uint64_t kSupplierVatBase = 7000000000;
constexpr std::uint64_t kVatBodies = 10000000000;  // ten digits
// count_of spells this limit out in its error text, so the two change together.
constexpr std::uint64_t kMaximumRecords = 10000000;

// A missing key counts as 0, which makes fill add nothing. Null, negative and fractional values
// fail the unsigned test and are refused.
std::uint64_t count_of(const json& recipe, const char* key) {
  const auto value = recipe.find(key);
  if (value == recipe.end()) return 0;
  if (!value->is_number_unsigned() || value->get<std::uint64_t>() > kMaximumRecords)
    throw StoreError{std::string("registry_scale.") + key + " must be a count from 0 to 10000000"};
  return value->get<std::uint64_t>();
}

// The ascending order matters: fill takes the last element as the highest id in use.
std::vector<std::int64_t> ids_of(SQLite::Database& db, const std::string& table) {
  Statement q(db, "SELECT id FROM " + table + " ORDER BY id");
  std::vector<std::int64_t> out;
  while (q.executeStep()) out.push_back(q.getColumn(0).getInt64());
  return out;
}

// The columns a copy takes over from its model as they are.
constexpr const char* kCustomerCopied =
    "recipient_code, address, email, certified_email, telephone_1, telephone_2, website, municipality_id, "
    "group_id, classification_id, payment_method_id, transport_type_id, cash_discount";
// Each list is spliced into both the INSERT columns and the SELECT, which keeps the two sides in
// the same order.
constexpr const char* kSupplierCopied =
    "recipient_code, address, order_email, email, certified_email, telephone_1, telephone_2, website, iban, "
    "bank, municipality_id, excluded_from_spesometro, excluded_from_blacklist, reverse_charge, split_payment";

// Adds records to `table` up to `wanted`, each a copy of a model; `more` copies the model's rows.
template <typename More>
void fill(SQLite::Database& db, const char* table, std::uint64_t wanted, const std::string& insert,
          std::uint64_t vat_base, More&& more) {
  // Read once before the first insert, so a copy never serves as a model. With ids 1, 2 and 5 and
  // 5 wanted, rows 6 and 7 are added from models 1 and 2.
  const std::vector<std::int64_t> models = ids_of(db, table);
  // `wanted` is the final total, not the number to add. This test comes before the one for no
  // models, so an empty table passes when 0 is wanted.
  if (wanted <= models.size()) return;
  if (models.empty()) throw StoreError{std::string("registry_scale: the data set has no ") + table};
  // Each insert text passed in must use ?1 for the new id, ?2 for the VAT number and ?3 for the
  // model's id.
  Statement add(db, insert);
  std::int64_t id = models.back();
  for (std::uint64_t n = 0; models.size() + n < wanted; ++n) {
    const std::int64_t model = models[n % models.size()];
    ++id;
    // SQLite refuses new bindings on a statement that has run until it is reset.
    add.reset();
    add.bind(1, id);
    add.bind(2, italian_vat_number(vat_base + static_cast<std::uint64_t>(id)));
    add.bind(3, model);
    add.exec();
    // Called after the insert, so the rows it adds refer to a record that exists.
    more(id, model);
  }
}

}  // namespace

std::string italian_vat_number(std::uint64_t body) {
  std::string digits = std::to_string(body % kVatBodies);
  digits.insert(0, 10 - digits.size(), '0');
  // Odd places as they are, even places doubled with their digits summed.
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const int d = digits[i] - '0';
    // Index 0 is the first, odd place. Subtracting 9 sums the two digits: 6 doubles to 12, and 1 +
    // 2 = 12 - 9 = 3.
    sum += i % 2 == 0 ? d : (2 * d > 9 ? 2 * d - 9 : 2 * d);
  }
  // Body 6000000006 sums to 6 + 3 = 9, so the check digit is 1 and the result IT60000000061. The
  // outer remainder turns 10 into 0 when the sum is a multiple of ten.
  return "IT" + digits + std::to_string((10 - sum % 10) % 10);
}

void seed_registry_scale(SQLite::Database& db, const json& document) {
  const auto recipe = document.find("registry_scale");
  if (recipe == document.end()) return;
  if (!recipe->is_object()) throw StoreError{"registry_scale must be an object"};

  // Both maxima are read before fill adds rows and fixed into the SQL. With last id 5 and last
  // code 40, copy 6 gets code 6 - 5 + 40 = 41.
  const std::int64_t last_code = db.execAndGet("SELECT coalesce(max(code), 0) FROM customers").getInt64();
  const std::int64_t last_id = db.execAndGet("SELECT coalesce(max(id), 0) FROM customers").getInt64();
  Statement sites(
      db,
      "INSERT INTO customer_sites (customer_id, position, description, postal_code, address, iban, "
      "bank, abi, cad, municipality_id, code) SELECT ?1, position, description, postal_code, "
      "address, iban, bank, abi, cad, municipality_id, code FROM customer_sites WHERE customer_id "
      "= ?2 ORDER BY position");
  Statement agents(db,
                   "INSERT INTO customer_agents (customer_id, position, agent_id) SELECT ?1, position, "
                   "agent_id FROM customer_agents WHERE customer_id = ?2 ORDER BY position");
  fill(db, "customers", count_of(*recipe, "customers"),
       std::string("INSERT INTO customers (id, code, business_name, vat_number, ") + kCustomerCopied +
           ") SELECT ?1, ?1 - " + std::to_string(last_id) + " + " + std::to_string(last_code) +
           ", business_name || ' ' || ?1, ?2, " + kCustomerCopied + " FROM customers WHERE id = ?3",
       kCustomerVatBase, [&](std::int64_t id, std::int64_t model) {
         for (Statement* rows : {&sites, &agents}) {
           rows->reset();
           rows->bind(1, id);
           rows->bind(2, model);
           rows->exec();
         }
       });

  Statement methods(
      db,
      "INSERT INTO supplier_payment_methods (supplier_id, position, payment_method_id) SELECT ?1, "
      "position, payment_method_id FROM supplier_payment_methods WHERE supplier_id = ?2 ORDER BY "
      "position");
  fill(db, "suppliers", count_of(*recipe, "suppliers"),
       std::string("INSERT INTO suppliers (id, business_name, vat_number, ") + kSupplierCopied +
           ") SELECT ?1, business_name || ' ' || ?1, ?2, " + kSupplierCopied +
           " FROM suppliers WHERE id = ?3",
       kSupplierVatBase, [&](std::int64_t id, std::int64_t model) {
         methods.reset();
         methods.bind(1, id);
         methods.bind(2, model);
         methods.exec();
       });
}

}  // namespace peer::store
