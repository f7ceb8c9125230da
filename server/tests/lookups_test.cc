/*
 * Compares the answers of the select lookups with the store that feeds them, both reading the same
 * context.db. The fixture's call and refusal run a path by name; lookup rows come back as objects
 * keyed by column position ("0", "1", "2"), so the expected values are built in that shape. One
 * test rewrites the customers table step by step and asks for the list after each change. Unknown
 * ids are parameterised refusals, and a final sweep asks that a set of paths without arguments
 * answers without throwing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "lookups_fixture.h"
#include "store/customers.h"

namespace peer::service::lookup_tests {
namespace {

TEST_F(Lookups, CustomersWithTheirSitesAndAgents) {
  const json customers = call("clienti_select::get_clienti");
  ASSERT_EQ(customers.size(), 180u);
  const auto first = *store::CustomerStore(*context.db).customer(1);
  EXPECT_EQ(customers[0], json({{"0", 1}, {"1", first.business_name}, {"2", first.vat_number}}));
  // Every row as the store holds it, in id order.
  const std::vector<store::CustomerSummary> members = store::CustomerStore(*context.db).member_rows();
  // Stops the test on a mismatch, because the loop indexes customers with positions taken from
  // members and must not run past its end.
  ASSERT_EQ(members.size(), customers.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(customers[i],
              json({{"0", members[i].id}, {"1", members[i].business_name}, {"2", members[i].vat_number}}));
  }
  // The room the lookup's writer makes: its rows and the bytes of their texts, not their characters (the
  // data set has accented names).
  std::size_t rows = 0, text_bytes = 0, characters = 0;
  store::CustomerStore(*context.db)
      .each_lookup_row([&](std::uint32_t, std::string_view name, std::string_view vat) {
        ++rows;
        text_bytes += name.size() + vat.size();
        // Counts characters by skipping UTF-8 continuation bytes, whose top two bits are 10. The
        // letter "è" is the bytes C3 A8: C3 & C0 gives C0 and counts, A8 & C0 gives 80 and does
        // not, so two bytes make one character.
        for (const char c : std::string(name) + std::string(vat))
          characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      });
  const store::CustomerStore::LookupSize size = store::CustomerStore(*context.db).lookup_size();
  EXPECT_EQ(size.rows, rows);
  EXPECT_EQ(size.text_bytes, text_bytes);
  // Being strictly less proves that the data holds at least one multi-byte character; on plain
  // ASCII the byte check above would pass even if characters were counted.
  EXPECT_LT(characters, text_bytes);
  const json sites = call("clienti_select::get_sedi_cliente", {1});
  ASSERT_EQ(sites.size(), first.sites.size());
  EXPECT_EQ(sites[0]["1"], "Sede legale");
  // The site's street, postal code, municipality and province.
  EXPECT_EQ(sites[0]["2"], "Via Marconi 135, 45100 Rovigo (RO)");
  const json agents = call("clienti_select::get_agenti_cliente", {1});
  ASSERT_EQ(agents.size(), first.agents.size());
  const json all_agents = call("general::get_agenti");
  for (const json& a : agents) {
    EXPECT_NE(std::find(all_agents.begin(), all_agents.end(), a), all_agents.end()) << a.dump();
  }
}

// The customer list stays every customer as the store holds it while the table grows, shrinks and its
// texts change length between two lists, whatever room the list before took.
TEST_F(Lookups, CustomersAfterTheirTableChanged) {
  // Used for both the INSERT column list and its SELECT, so the two orders cannot drift apart.
  constexpr const char* kCopied =
      "recipient_code, address, email, certified_email, telephone_1, telephone_2, website, municipality_id, "
      "group_id, classification_id, payment_method_id, transport_type_id, cash_discount";
  struct Change {
    const char* what;
    std::string sql;
  };
  // The steps build on one another, so their order matters: starting from 180 customers the table
  // goes 180, 360, 360, 360, 180, 179. Copies are recognised by an id above 100000, which adding
  // 100000 to a positive id guarantees.
  const std::vector<Change> changes{
      {"as seeded", ""},
      {"twice the customers, with longer names",
       std::string("INSERT INTO customers (id, code, business_name, vat_number, ") + kCopied +
           ") SELECT id + 100000, code + 100000, business_name || ' (copia è)', vat_number || 'X', " +
           kCopied + " FROM customers"},
      {"as many customers, with shorter names",
       "UPDATE customers SET business_name = substr(business_name, 1, 3) WHERE id > 100000"},
      {"no texts in the copies",
       "UPDATE customers SET business_name = '', vat_number = '' WHERE id > 100000"},
      {"the copies gone", "DELETE FROM customers WHERE id > 100000"},
      {"one customer fewer", "DELETE FROM customers WHERE id = (SELECT max(id) FROM customers)"},
  };
  for (const Change& change : changes) {
    if (!change.sql.empty()) context.db->sql().exec(change.sql);
    json expected = json::array();
    for (const store::CustomerSummary& m : store::CustomerStore(*context.db).member_rows())
      expected.push_back({{"0", m.id}, {"1", m.business_name}, {"2", m.vat_number}});
    EXPECT_EQ(call("clienti_select::get_clienti"), expected) << change.what;
    // Asks again with the table untouched, so the list is also checked right after one of exactly
    // the same size.
    EXPECT_EQ(call("clienti_select::get_clienti"), expected) << change.what << ", asked again";
  }
}

struct UnknownId {
  const char* path;
  std::uint32_t id;
  const char* message;
};

class LookupsRefuse : public Lookups, public ::testing::WithParamInterface<UnknownId> {};

TEST_P(LookupsRefuse, AnUnknownId) {
  EXPECT_EQ(refusal(GetParam().path, {GetParam().id}), GetParam().message);
}

// Covers 0 as well as ids that are too high; the refusal must repeat the id that was asked for.
INSTANTIATE_TEST_SUITE_P(
    Ids, LookupsRefuse,
    ::testing::Values(UnknownId{"articoli_select::get_fornitori_articolo", 10001,
                                "Articolo 10001 non trovato"},
                      UnknownId{"articoli_select::get_fornitori_articolo", 0, "Articolo 0 non trovato"},
                      UnknownId{"fornitori_select::get_articoli_fornitore", 999, "Fornitore 999 non trovato"},
                      UnknownId{"clienti_select::get_sedi_cliente", 5000, "Cliente 5000 non trovato"},
                      UnknownId{"clienti_select::get_agenti_cliente", 0, "Cliente 0 non trovato"}));

TEST_F(Lookups, CannedLookupsFitTheirRecords) {
  for (const char* path :
       {"general::get_comuni", "general::get_ubicazioni", "general::get_tipi_documento",
        "general::get_metodi_di_pagamento", "general::get_impianti", "general::get_iva_corrente",
        "articoli_select::get_classificazioni", "articoli_select::get_articoli_multilevel",
        "articoli_select::get_categorie_articolo", "articoli_select::get_linee",
        "articoli_select::get_unita_di_misura", "articoli_select::get_categorie_commerciali",
        "articoli_select::get_sottocategorie_commerciali", "fornitori_select::get_ruoli_referenti",
        "clienti_form::get_gruppi", "clienti_form::get_classificazioni"}) {
    EXPECT_NO_THROW((void)call(path)) << path;
  }
}

}  // namespace
}  // namespace peer::service::lookup_tests
