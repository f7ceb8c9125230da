#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"
#include "store/suppliers.h"

// The customers area's records: customers with their sites, agents, prizes, listing fees, contacts,
// discounts, transport expenses and per-subcategory discounts, and the transport terms and commercial
// subcategory defaults their forms offer. Other areas look customers up here (`find`, `sites_of`,
// `agents_of`, `terms`, `subcategory_terms`) and never write these tables. Mutations run in one
// transaction each and throw Refusal with the client's message.
namespace peer::store {

struct DatedRow {
  std::optional<std::uint32_t> id;
  std::uint32_t start_date = 0, end_date = 0;  // packed dates, 0: none
};

struct CustomerPrize : DatedRow {
  double minimum_amount = 0, percentage = 0;
};

struct CustomerListing : DatedRow {
  double amount = 0;
  std::int32_t payment_frequency = 0;  // 0 one month ... 5 twelve months
};

struct CustomerDiscount : DatedRow {
  double discount_1 = 0, discount_2 = 0, discount_3 = 0;
};

struct CustomerTransportExpense : DatedRow {
  std::uint32_t transport_type_id = 0;
};

struct CustomerSite {
  std::optional<std::uint32_t> id;
  std::string description, postal_code, address, iban, bank, abi, cad;
  std::uint32_t municipality_id = 0;
  std::int32_t code = 0;
};

struct CustomerAgent {
  std::optional<std::uint32_t> id;
  std::uint32_t agent_id = 0;
};

// The discounts and commission of one commercial subcategory for a customer (or its defaults).
struct SubcategoryTerms {
  std::uint32_t subcategory_id = 0;
  double discount_1 = 0, discount_2 = 0, discount_3 = 0, agent_commission = 0;
};

// A customer's economic terms, as orders start from them.
struct CustomerTerms {
  std::uint32_t payment_method_id = 0, transport_type_id = 0;
  double cash_discount = 0;
};

struct Customer {
  std::optional<std::uint32_t> id;
  std::string business_name, vat_number, recipient_code, address, email, certified_email;
  std::string telephone_1, telephone_2, website;
  std::uint32_t municipality_id = 0, group_id = 0, classification_id = 0;
  std::int32_t code = 0;
  std::uint32_t payment_method_id = 0, transport_type_id = 0;
  double cash_discount = 0;
  std::vector<CustomerPrize> prizes;
  std::vector<CustomerDiscount> discounts;
  std::vector<CustomerTransportExpense> transport_expenses;
  std::vector<CustomerSite> sites;
  std::vector<CustomerListing> listings;
  std::vector<Contact> contacts;
  std::vector<CustomerAgent> agents;
  std::vector<SubcategoryTerms> subcategory_discounts;
};

struct CustomerSummary {
  std::uint32_t id = 0;
  std::int32_t code = 0;
  std::string business_name, vat_number;
  std::uint32_t municipality_id = 0;  // the seat
};

struct CommercialSubcategory {
  std::uint32_t id = 0, category_id = 0;
  std::string name;
  SubcategoryTerms defaults;
};

// Records of other areas a customer may use.
enum class CustomerReference {
  municipality,  // as the seat or as a site's
  agent,
  payment_method,
  transport_type,
  group,
  classification,
  subcategory
};

class CustomerStore {
 public:
  explicit CustomerStore(Database& db) : db_(db) {}

  [[nodiscard]] std::optional<CustomerSummary> find(std::uint32_t id) const;
  // Every customer in id order: the rows of named lists and selects.
  [[nodiscard]] std::vector<CustomerSummary> member_rows() const;
  // The customer select's rows in id order: each id, business name and VAT number handed to `row` while
  // the texts are still the statement's own, so that a long lookup copies none of them on the way.
  struct LookupSize {
    std::size_t rows = 0, text_bytes = 0;
  };
  [[nodiscard]] LookupSize lookup_size() const;
  void each_lookup_row(const std::function<void(std::uint32_t id, std::string_view business_name,
                                                std::string_view vat_number)>& row) const;
  [[nodiscard]] std::optional<Customer> customer(std::uint32_t id) const;
  [[nodiscard]] std::optional<CustomerTerms> terms(std::uint32_t id) const;
  [[nodiscard]] std::vector<CustomerSite> sites_of(std::uint32_t id) const;
  [[nodiscard]] std::vector<CustomerAgent> agents_of(std::uint32_t id) const;
  // The customer's own terms for the subcategory, or none when it has no discount there.
  [[nodiscard]] std::optional<SubcategoryTerms> subcategory_terms(std::uint32_t customer,
                                                                  std::uint32_t subcategory) const;
  // How many customers use that record.
  [[nodiscard]] std::uint64_t count_using(CustomerReference kind, std::uint32_t id) const;

  [[nodiscard]] std::vector<std::pair<std::uint32_t, std::string>> transport_types() const;
  [[nodiscard]] std::vector<std::pair<std::uint32_t, std::string>> commercial_categories() const;
  [[nodiscard]] std::vector<CommercialSubcategory> commercial_subcategories() const;

  // Insert returns the new id. Both refuse a blank business name, a referenced record that is not
  // there, and a row id that is not one of the customer's rows.
  std::uint32_t insert(const Customer& customer);
  void update(const Customer& customer);
  void remove(std::uint32_t id);

 private:
  void write_record(std::uint32_t id, const Customer& customer);
  Database& db_;
};

}  // namespace peer::store
