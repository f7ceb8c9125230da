#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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
  ASSERT_EQ(members.size(), customers.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(customers[i],
              json({{"0", members[i].id}, {"1", members[i].business_name}, {"2", members[i].vat_number}}));
  }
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

struct UnknownId {
  const char* path;
  std::uint32_t id;
  const char* message;
};

class LookupsRefuse : public Lookups, public ::testing::WithParamInterface<UnknownId> {};

TEST_P(LookupsRefuse, AnUnknownId) {
  EXPECT_EQ(refusal(GetParam().path, {GetParam().id}), GetParam().message);
}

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
