/*
 * Converts a customer between its JSON record and store::Customer, in both directions. Text and
 * reference fields go through tables that pair a JSON key with a member pointer; the reader and
 * the writer loop over the same tables, so those fields cannot drift apart. The nested lists are
 * spelled out by hand in each direction, and a field added to one of them needs a line in both
 * functions. Subcategory discounts travel beside the record, not inside it. The code keeps no
 * state between calls beyond its constant tables.
 */
#include "areas/customers/customer_record.h"

#include <string>
#include <utility>
#include <vector>

#include "areas/suppliers/supplier_record.h"
#include "service/lookups_rows.h"

namespace peer::areas::customers {

namespace {

using nlohmann::json;
using service::lookup_rows::optional_id;
using service::lookup_rows::some_id;

// An entry added here is read and written at once. The reader then demands the key in each
// incoming record, so senders must supply it.
const std::vector<std::pair<const char*, std::string store::Customer::*>>& texts() {
  static const std::vector<std::pair<const char*, std::string store::Customer::*>> all = {
      {"business_name", &store::Customer::business_name},
      {"vat_number", &store::Customer::vat_number},
      {"recipient_code", &store::Customer::recipient_code},
      {"address", &store::Customer::address},
      {"email", &store::Customer::email},
      {"certified_email", &store::Customer::certified_email},
      {"telephone_1", &store::Customer::telephone_1},
      {"telephone_2", &store::Customer::telephone_2},
      {"website", &store::Customer::website}};
  return all;
}

// These ids are copied as plain numbers both ways, without the optional conversion that the
// customer's own id goes through.
const std::vector<std::pair<const char*, std::uint32_t store::Customer::*>>& references() {
  static const std::vector<std::pair<const char*, std::uint32_t store::Customer::*>> all = {
      {"municipality_id", &store::Customer::municipality_id},
      {"group_id", &store::Customer::group_id},
      {"classification_id", &store::Customer::classification_id},
      {"payment_method_id", &store::Customer::payment_method_id},
      {"transport_type_id", &store::Customer::transport_type_id}};
  return all;
}

// A site's id, municipality_id and code are not text, so both directions handle them outside this
// table.
const std::vector<std::pair<const char*, std::string store::CustomerSite::*>>& site_texts() {
  static const std::vector<std::pair<const char*, std::string store::CustomerSite::*>> all = {
      {"description", &store::CustomerSite::description},
      {"postal_code", &store::CustomerSite::postal_code},
      {"address", &store::CustomerSite::address},
      {"iban", &store::CustomerSite::iban},
      {"bank", &store::CustomerSite::bank},
      {"abi", &store::CustomerSite::abi},
      {"cad", &store::CustomerSite::cad}};
  return all;
}

// Takes the base part by reference, so prizes, discounts, transport expenses and listings can
// share it and then fill in their own fields. The dates keep their numeric form.
void dates_of(const json& row, store::DatedRow& d) {
  d.id = some_id(row.at("id"));
  d.start_date = row.at("start_date").get<std::uint32_t>();
  d.end_date = row.at("end_date").get<std::uint32_t>();
}

// The counterpart of dates_of: returns an object to which the caller adds the keys of its own row
// type.
json dated(const store::DatedRow& d) {
  return {{"id", optional_id(d.id)}, {"start_date", d.start_date}, {"end_date", d.end_date}};
}

}  // namespace

// Builds the customer in a local value, so an exception halfway leaves no partial result with the
// caller. Each list key must be present, though its array may be empty.
store::Customer customer_of(const json& r, const json& discounts) {
  store::Customer c;
  // at() throws on a missing key, so an incomplete record fails here instead of blanking a stored
  // field.
  for (const auto& [name, member] : texts()) c.*member = r.at(name).get<std::string>();
  for (const auto& [name, member] : references()) c.*member = r.at(name).get<std::uint32_t>();
  c.id = some_id(r.at("id"));
  c.code = r.at("code").get<std::int32_t>();
  c.cash_discount = r.at("cash_discount").get<double>();
  for (const json& p : r.at("prizes")) {
    store::CustomerPrize prize;
    dates_of(p, prize);
    prize.minimum_amount = p.at("minimum_amount").get<double>();
    prize.percentage = p.at("percentage").get<double>();
    c.prizes.push_back(prize);
  }
  for (const json& d : r.at("discounts")) {
    store::CustomerDiscount discount;
    dates_of(d, discount);
    discount.discount_1 = d.at("discount_1").get<double>();
    discount.discount_2 = d.at("discount_2").get<double>();
    discount.discount_3 = d.at("discount_3").get<double>();
    c.discounts.push_back(discount);
  }
  for (const json& t : r.at("transport_expenses")) {
    store::CustomerTransportExpense expense;
    dates_of(t, expense);
    expense.transport_type_id = t.at("transport_type_id").get<std::uint32_t>();
    c.transport_expenses.push_back(expense);
  }
  // The record calls these "locations" while the store calls them sites; record_of uses the same
  // pair of names.
  for (const json& s : r.at("locations")) {
    store::CustomerSite site;
    for (const auto& [name, member] : site_texts()) site.*member = s.at(name).get<std::string>();
    site.id = some_id(s.at("id"));
    site.municipality_id = s.at("municipality_id").get<std::uint32_t>();
    site.code = s.at("code").get<std::int32_t>();
    c.sites.push_back(site);
  }
  for (const json& l : r.at("listings")) {
    store::CustomerListing listing;
    dates_of(l, listing);
    listing.amount = l.at("amount").get<double>();
    listing.payment_frequency = l.at("payment_frequency").get<std::int32_t>();
    c.listings.push_back(listing);
  }
  for (const json& k : r.at("contacts")) c.contacts.push_back(suppliers::contact_of(k));
  for (const json& a : r.at("agents"))
    c.agents.push_back({some_id(a.at("id")), a.at("agent_id").get<std::uint32_t>()});
  // The braces fill the members by position: subcategory, three discounts, commission. The last
  // four are all doubles, so swapping two of them would still compile.
  for (const json& d : discounts) {
    c.subcategory_discounts.push_back({d.at("subcategory_id").get<std::uint32_t>(),
                                       d.at("discount_1").get<double>(), d.at("discount_2").get<double>(),
                                       d.at("discount_3").get<double>(),
                                       d.at("agent_commission").get<double>()});
  }
  return c;
}

json record_of(const store::Customer& c) {
  json r = json::object();
  for (const auto& [name, member] : texts()) r[name] = c.*member;
  for (const auto& [name, member] : references()) r[name] = c.*member;
  r["id"] = optional_id(c.id);
  r["code"] = c.code;
  r["cash_discount"] = c.cash_discount;
  // One array serves the lists in turn. Assigning it to r copies it, so it must be emptied before
  // the next list, or prizes would show up again among the discounts.
  json rows = json::array();
  for (const auto& p : c.prizes) {
    json row = dated(p);
    row["minimum_amount"] = p.minimum_amount;
    row["percentage"] = p.percentage;
    rows.push_back(row);
  }
  r["prizes"] = rows;
  rows = json::array();
  for (const auto& d : c.discounts) {
    json row = dated(d);
    row["discount_1"] = d.discount_1;
    row["discount_2"] = d.discount_2;
    row["discount_3"] = d.discount_3;
    rows.push_back(row);
  }
  r["discounts"] = rows;
  rows = json::array();
  for (const auto& t : c.transport_expenses) {
    json row = dated(t);
    row["transport_type_id"] = t.transport_type_id;
    rows.push_back(row);
  }
  r["transport_expenses"] = rows;
  rows = json::array();
  for (const auto& s : c.sites) {
    json row = {{"id", optional_id(s.id)}, {"municipality_id", s.municipality_id}, {"code", s.code}};
    for (const auto& [name, member] : site_texts()) row[name] = s.*member;
    rows.push_back(row);
  }
  r["locations"] = rows;
  rows = json::array();
  for (const auto& l : c.listings) {
    json row = dated(l);
    row["amount"] = l.amount;
    row["payment_frequency"] = l.payment_frequency;
    rows.push_back(row);
  }
  r["listings"] = rows;
  rows = json::array();
  for (const auto& k : c.contacts) rows.push_back(suppliers::record_of(k));
  r["contacts"] = rows;
  rows = json::array();
  // Both inner pairs begin with a string, so the JSON library builds an object from these braces
  // and not an array of arrays.
  for (const auto& a : c.agents) rows.push_back({{"id", optional_id(a.id)}, {"agent_id", a.agent_id}});
  r["agents"] = rows;
  json discounts = json::array();
  for (const auto& s : c.subcategory_discounts) {
    discounts.push_back({{"discount_1", s.discount_1},
                         {"discount_2", s.discount_2},
                         {"discount_3", s.discount_3},
                         {"agent_commission", s.agent_commission},
                         {"subcategory_id", s.subcategory_id}});
  }
  // The same split that customer_of expects: its first argument matches "customer", its second
  // "subcategory_discounts".
  return {{"customer", r}, {"subcategory_discounts", discounts}};
}

}  // namespace peer::areas::customers
