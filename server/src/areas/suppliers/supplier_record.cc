/*
 * Converts a supplier, with its prizes, payment methods, contacts and article lines, between JSON
 * and the store's structs in both directions. Plain text and boolean fields are driven by tables
 * that pair a JSON key with a member pointer, and both directions loop over the same tables, so
 * one entry there covers reading and writing. The ids, the municipality and the lists are written
 * out by hand in supplier_of and record_of, which must be changed together. Reading takes each key
 * with at(), so a missing key throws, while unknown keys are ignored.
 */
#include "areas/suppliers/supplier_record.h"

#include <string>
#include <utility>
#include <vector>

#include "service/lookups_rows.h"

namespace peer::areas::suppliers {

namespace {

using nlohmann::json;
using service::lookup_rows::optional_id;
using service::lookup_rows::some_id;

// Built once and returned by reference. An entry added here also becomes a required key for
// supplier_of, so records that lack it are refused from then on.
const std::vector<std::pair<const char*, std::string store::Supplier::*>>& texts() {
  static const std::vector<std::pair<const char*, std::string store::Supplier::*>> all = {
      {"business_name", &store::Supplier::business_name},
      {"vat_number", &store::Supplier::vat_number},
      {"recipient_code", &store::Supplier::recipient_code},
      {"address", &store::Supplier::address},
      {"order_email", &store::Supplier::order_email},
      {"email", &store::Supplier::email},
      {"certified_email", &store::Supplier::certified_email},
      {"telephone_1", &store::Supplier::telephone_1},
      {"telephone_2", &store::Supplier::telephone_2},
      {"website", &store::Supplier::website},
      {"iban", &store::Supplier::iban},
      {"bank", &store::Supplier::bank}};
  return all;
}

// Read with get<bool>, which takes only JSON true or false; a 0 or 1 throws.
const std::vector<std::pair<const char*, bool store::Supplier::*>>& flags() {
  static const std::vector<std::pair<const char*, bool store::Supplier::*>> all = {
      {"excluded_from_spesometro", &store::Supplier::excluded_from_spesometro},
      {"excluded_from_blacklist", &store::Supplier::excluded_from_blacklist},
      {"reverse_charge", &store::Supplier::reverse_charge},
      {"split_payment", &store::Supplier::split_payment}};
  return all;
}

const std::vector<std::pair<const char*, std::string store::Contact::*>>& contact_texts() {
  static const std::vector<std::pair<const char*, std::string store::Contact::*>> all = {
      {"name", &store::Contact::name},
      {"role", &store::Contact::role},
      {"telephone", &store::Contact::telephone},
      {"mobile", &store::Contact::mobile},
      {"email", &store::Contact::email}};
  return all;
}

}  // namespace

// A throw leaves the caller with nothing half filled, because the contact is a local that is
// returned only when complete.
store::Contact contact_of(const json& row) {
  store::Contact c;
  c.id = some_id(row.at("id"));
  for (const auto& [name, member] : contact_texts()) c.*member = row.at(name).get<std::string>();
  return c;
}

json record_of(const store::Contact& c) {
  json r = {{"id", optional_id(c.id)}};
  for (const auto& [name, member] : contact_texts()) r[name] = c.*member;
  return r;
}

// Checks presence and types, not values: an empty text passes, a missing key or a number in its
// place throws. The exception is left to the caller; save_supplier turns it into a refusal.
store::Supplier supplier_of(const json& r) {
  store::Supplier s;
  for (const auto& [name, member] : texts()) s.*member = r.at(name).get<std::string>();
  for (const auto& [name, member] : flags()) s.*member = r.at(name).get<bool>();
  s.id = some_id(r.at("id"));
  s.municipality_id = r.at("municipality_id").get<std::uint32_t>();
  // An empty array gives an empty list, but the key itself must be there.
  for (const json& p : r.at("prizes")) {
    // The values are matched to the members of the prize by position. The two dates have the same
    // type, and so do the two amounts, so a swap would compile and store them the wrong way round.
    s.prizes.push_back({some_id(p.at("id")), p.at("start_date").get<std::uint32_t>(),
                        p.at("end_date").get<std::uint32_t>(), p.at("minimum_amount").get<double>(),
                        p.at("percentage").get<double>()});
  }
  // Each line has two ids: its own, which may be absent, and that of the payment method it points
  // to. The article lines below follow the same pattern.
  for (const json& m : r.at("payment_methods"))
    s.payment_methods.push_back({some_id(m.at("id")), m.at("payment_method_id").get<std::uint32_t>()});
  for (const json& c : r.at("contacts")) s.contacts.push_back(contact_of(c));
  for (const json& a : r.at("articles")) {
    s.articles.push_back({some_id(a.at("id")), a.at("article_id").get<std::uint32_t>(),
                          a.at("supplier_code").get<std::string>()});
  }
  return s;
}

// Writes the keys that supplier_of requires, so its result can be read back by it.
json record_of(const store::Supplier& s) {
  json r = json::object();
  for (const auto& [name, member] : texts()) r[name] = s.*member;
  for (const auto& [name, member] : flags()) r[name] = s.*member;
  r["id"] = optional_id(s.id);
  r["municipality_id"] = s.municipality_id;
  // Started as an explicit array so that a supplier without prizes sends []; a default json would
  // be sent as null. The other lists do the same.
  json prizes = json::array();
  for (const store::SupplierPrize& p : s.prizes) {
    prizes.push_back({{"minimum_amount", p.minimum_amount},
                      {"percentage", p.percentage},
                      {"id", optional_id(p.id)},
                      {"start_date", p.start_date},
                      {"end_date", p.end_date}});
  }
  r["prizes"] = prizes;
  json methods = json::array();
  for (const store::SupplierPaymentMethod& m : s.payment_methods)
    methods.push_back({{"id", optional_id(m.id)}, {"payment_method_id", m.payment_method_id}});
  r["payment_methods"] = methods;
  json contacts = json::array();
  // Picks the Contact overload, so a contact has the same form here as when it is converted alone.
  for (const store::Contact& c : s.contacts) contacts.push_back(record_of(c));
  r["contacts"] = contacts;
  json articles = json::array();
  for (const store::SupplierArticleLine& a : s.articles) {
    articles.push_back(
        {{"supplier_code", a.supplier_code}, {"id", optional_id(a.id)}, {"article_id", a.article_id}});
  }
  r["articles"] = articles;
  return r;
}

}  // namespace peer::areas::suppliers
