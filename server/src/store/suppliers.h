#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

// The suppliers area's records: suppliers with their prizes, payment methods and contacts. The
// articles a supplier delivers are the articles area's supplier links, read and replaced through its
// store in the same transaction. Other areas look suppliers up here (`find`) and never write these
// tables. Mutations run in one transaction each and throw Refusal with the client's message.
namespace peer::store {

struct SupplierPrize {
  std::optional<std::uint32_t> id;             // none for a row not yet stored
  std::uint32_t start_date = 0, end_date = 0;  // packed dates
  double minimum_amount = 0, percentage = 0;
};

struct SupplierPaymentMethod {
  std::optional<std::uint32_t> id;
  std::uint32_t payment_method_id = 0;
};

// A contact person of a supplier or a customer.
struct Contact {
  std::optional<std::uint32_t> id;
  std::string name, role, telephone, mobile, email;
};

// An article the supplier delivers; a stored row's id is the article's id, since a supplier delivers
// an article once.
struct SupplierArticleLine {
  std::optional<std::uint32_t> id;
  std::uint32_t article_id = 0;
  std::string supplier_code;
};

struct Supplier {
  std::optional<std::uint32_t> id;  // none for a new supplier
  std::string business_name, vat_number, recipient_code, address, order_email, email, certified_email;
  std::string telephone_1, telephone_2, website, iban, bank;
  std::uint32_t municipality_id = 0;
  bool excluded_from_spesometro = false, excluded_from_blacklist = false;
  bool reverse_charge = false, split_payment = false;
  std::vector<SupplierPrize> prizes;
  std::vector<SupplierPaymentMethod> payment_methods;
  std::vector<Contact> contacts;
  std::vector<SupplierArticleLine> articles;
};

// What other areas need of a supplier (orders, receipts, selects).
struct SupplierSummary {
  std::uint32_t id = 0;
  std::string business_name, vat_number;
};

// Records of other areas a supplier may use.
enum class SupplierReference { municipality, payment_method };

class SupplierStore {
 public:
  explicit SupplierStore(Database& db) : db_(db) {}

  [[nodiscard]] std::optional<SupplierSummary> find(std::uint32_t id) const;
  // Every supplier in business-name order.
  [[nodiscard]] std::vector<SupplierSummary> all() const;
  [[nodiscard]] std::optional<Supplier> supplier(std::uint32_t id) const;
  // How many suppliers use that municipality as their seat, or that payment method.
  [[nodiscard]] std::uint64_t count_using(SupplierReference kind, std::uint32_t id) const;

  // Insert returns the new id. Both refuse a blank business name, an unknown municipality, payment
  // method or article, and a row id that is not one of the supplier's rows.
  std::uint32_t insert(const Supplier& supplier);
  void update(const Supplier& supplier);
  // Refused while articles name the supplier.
  void remove(std::uint32_t id);

 private:
  void write_record(std::uint32_t id, const Supplier& supplier);
  Database& db_;
};

}  // namespace peer::store
