#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/demo_catalog.h"
#include "flatweave/message.h"
#include "service/infrastructure.h"
#include "service/lookups.h"
#include "test_catalog.h"

namespace peer::service {
namespace {

using nlohmann::json;

json some(json v) { return {{"variant", "Some"}, {"value", std::move(v)}}; }
json none() { return {{"variant", "None"}}; }
json kind(const char* name) { return {{"variant", name}}; }

const Catalog& service_catalog() {
  static const auto catalog = load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  return *catalog;
}

// The lookup handlers over the demo data and the real service, answering as the wire would.
class Lookups : public ::testing::Test {
 protected:
  Lookups() {
    context.data = testing::load_demo_data();
    add_infrastructure_handlers(handlers);
    add_lookup_handlers(handlers);
    user = *context.data->find_user(testing::kAdminUser);
    events = context.events.subscribe([this](const json& e) { published.push_back(e); });
  }

  Outcome run(const std::string& path, const std::vector<json>& arguments) {
    const Endpoint* endpoint = service_catalog().find(path);
    if (endpoint == nullptr) throw std::runtime_error("no endpoint " + path);
    CallContext c{*endpoint, arguments, user, context, flatweave::kDefaultMaximumMessageBytes};
    return handlers.dispatch(c);
  }

  // A call's result decoded from its bytes, so every answer is checked against its record.
  json call(const std::string& path, const std::vector<json>& arguments = {}) {
    const Outcome o = run(path, arguments);
    if (o.type != Outcome::Type::value) throw std::runtime_error(path + " failed: " + o.message);
    const auto r = flatweave::read_message(o.body, service_catalog().find(path)->result);
    if (!r.ok) throw std::runtime_error(path + " answered an unreadable body: " + r.error.message);
    return r.value;
  }

  // Every row of a table stream: the first page and the later items.
  json table(const std::string& path, const std::vector<json>& arguments) {
    const Outcome o = run(path, arguments);
    if (o.type != Outcome::Type::stream) throw std::runtime_error(path + " failed: " + o.message);
    const Endpoint& e = *service_catalog().find(path);
    const auto page = flatweave::read_message(o.body, e.result);
    if (!page.ok) throw std::runtime_error(page.error.message);
    json rows = page.value.at("rows");
    for (const auto& item : o.items) {
      for (const json& row : flatweave::read_message(item, e.item).value) rows.push_back(row);
    }
    EXPECT_EQ(page.value.at("total"), rows.size());
    return rows;
  }

  std::string refusal(const std::string& path, const std::vector<json>& arguments) {
    const Outcome o = run(path, arguments);
    EXPECT_EQ(o.type, Outcome::Type::error) << path;
    EXPECT_EQ(o.code, tavix::ErrorCode::handler) << path;
    return o.message;
  }

  app::Context context;
  Handlers handlers;
  app::User user;
  std::uint64_t events = 0;
  std::vector<json> published;
};

TEST_F(Lookups, ArticleSearchServesTheWholeCatalog) {
  const json rows = call("articoli_select::get_articoli_search");
  ASSERT_EQ(rows.size(), 10000u);
  const auto catalog = app::demo_catalog_of(context.data->document());
  const app::DemoArticle& last = catalog->articles().back();
  EXPECT_EQ(rows[9999], json({{"0", last.id},
                              {"1", last.code},
                              {"2", last.description},
                              {"3", last.unit_id},
                              {"4", last.unit_cost}}));
}

TEST_F(Lookups, SuppliersOfAnArticleAreItsOwnWithTheirNames) {
  const auto catalog = app::demo_catalog_of(context.data->document());
  const app::DemoArticle* bought = nullptr;
  const app::DemoArticle* made = nullptr;
  for (const app::DemoArticle& a : catalog->articles()) {
    if (bought == nullptr && a.supplier_ids.size() >= 2) bought = &a;
    if (made == nullptr && a.supplier_ids.empty()) made = &a;
  }
  ASSERT_TRUE(bought != nullptr && made != nullptr);
  const json rows = call("articoli_select::get_fornitori_articolo", {bought->id});
  ASSERT_EQ(rows.size(), bought->supplier_ids.size());
  const json suppliers = call("fornitori_select::get_fornitori");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::uint32_t id = rows[i]["0"];
    EXPECT_EQ(id, bought->supplier_ids[i]);
    const auto named =
        std::find_if(suppliers.begin(), suppliers.end(), [id](const json& s) { return s["0"] == id; });
    ASSERT_NE(named, suppliers.end());
    EXPECT_EQ(rows[i]["1"], (*named)["1"]);
  }
  EXPECT_TRUE(call("articoli_select::get_fornitori_articolo", {made->id}).empty());
}

TEST_F(Lookups, ArticlesOfASupplierAreThoseItDelivers) {
  const json rows = call("fornitori_select::get_articoli_fornitore", {6});
  ASSERT_FALSE(rows.empty());
  const auto catalog = app::demo_catalog_of(context.data->document());
  for (const json& row : rows) {
    const app::DemoArticle* a = catalog->find(row["0"]);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(std::find(a->supplier_ids.begin(), a->supplier_ids.end(), 6u), a->supplier_ids.end());
    EXPECT_EQ(row["1"], a->code);
    EXPECT_EQ(row["2"], a->description);
    EXPECT_EQ(row["3"], a->unit_cost);
  }
}

TEST_F(Lookups, CustomersWithTheirSitesAndAgents) {
  const json customers = call("clienti_select::get_clienti");
  ASSERT_GT(customers.size(), 100u);
  const json& first = context.data->document()["customers"][0];
  EXPECT_EQ(customers[0],
            json({{"0", first["id"]}, {"1", first["business_name"]}, {"2", first["vat_number"]}}));
  const json sites = call("clienti_select::get_sedi_cliente", {first["id"]});
  ASSERT_EQ(sites.size(), first["sites"].size());
  EXPECT_EQ(sites[0]["1"], "Sede legale");
  EXPECT_EQ(sites[0]["2"], first["sites"][0]["address"]);
  const json agents = call("clienti_select::get_agenti_cliente", {first["id"]});
  ASSERT_EQ(agents.size(), first["agent_ids"].size());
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

TEST_F(Lookups, ASavedLocationShowsInTheRegistryAndInTheLookup) {
  call("settings_anagrafiche::save_simple_registry", {kind("Locations"), none(), "Magazzino materie prime"});
  call("settings_anagrafiche::save_simple_registry", {kind("Locations"), some(2), "Reparto confezionamento"});
  const json rows =
      table("settings_anagrafiche::get_simple_registry_table", {{{"order_by", 0}}, kind("Locations"), ""});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1], json({{"row_id", 2}, {"value", "Reparto confezionamento"}}));
  EXPECT_EQ(rows[3], json({{"row_id", 4}, {"value", "Magazzino materie prime"}}));
  EXPECT_EQ(call("general::get_ubicazioni")[3], json({{"0", 4}, {"1", "Magazzino materie prime"}}));
  EXPECT_EQ(call("settings_anagrafiche::get_simple_registry_entry", {kind("Locations"), 4}),
            json({{"id", 4}, {"value", "Magazzino materie prime"}}));
  ASSERT_EQ(published.size(), 2u);
  EXPECT_EQ(published[1]["domains"], json({"anagrafiche", "select-data"}));
  EXPECT_EQ(published[1]["actor_user_id"], user.id);
  // The data set's reset forgets the change.
  context.data->reset();
  EXPECT_EQ(call("general::get_ubicazioni").size(), 3u);
}

TEST_F(Lookups, SimpleRegistriesSearchAndDelete) {
  const json lines = table("settings_anagrafiche::get_simple_registry_table",
                           {{{"order_by", 0}}, kind("ArticleLines"), "LINEA B"});
  ASSERT_EQ(lines.size(), 3u);  // Bellezza, Benessere, Bimbi
  call("settings_anagrafiche::delete_simple_registry", {kind("ArticleCategories"), 6});
  const json categories = call("articoli_select::get_categorie_articolo");
  EXPECT_TRUE(std::none_of(categories.begin(), categories.end(), [](const json& r) { return r["0"] == 6; }));
}

TEST_F(Lookups, RegistriesRefuseBadInputAndChangeNothing) {
  const json before = context.data->document();
  EXPECT_EQ(refusal("settings_anagrafiche::save_simple_registry", {kind("Locations"), none(), "   "}),
            "Il valore non può essere vuoto");
  EXPECT_EQ(refusal("settings_anagrafiche::save_simple_registry", {kind("Locations"), some(77), "Nuova"}),
            "Voce 77 non trovata");
  EXPECT_EQ(refusal("settings_anagrafiche::delete_simple_registry", {kind("ArticleLines"), 77}),
            "Voce 77 non trovata");
  EXPECT_EQ(refusal("settings_anagrafiche::get_simple_registry_entry", {kind("Locations"), 77}),
            "Voce 77 non trovata");
  EXPECT_EQ(
      refusal("settings_anagrafiche::insert_tree_registry", {kind("ArticleClassifications"), 999, "Nuovo"}),
      "Voce 999 non trovata");
  EXPECT_EQ(refusal("settings_anagrafiche::update_tree_registry", {kind("CustomerGroups"), 1, ""}),
            "Il nome non può essere vuoto");
  EXPECT_EQ(refusal("settings_anagrafiche::delete_tree_registry", {kind("ArticleClassifications"), 1}),
            "Il nodo ha dei sottonodi: eliminarli prima");
  // Classification 3 is "Vitamine", a leaf the generated articles use.
  EXPECT_EQ(refusal("settings_anagrafiche::delete_tree_registry", {kind("ArticleClassifications"), 3})
                .rfind("La classificazione è usata da ", 0),
            0u);
  EXPECT_EQ(context.data->document(), before);
  EXPECT_TRUE(published.empty());
}

TEST_F(Lookups, TreeRegistryKeepsPathsThroughInsertRenameAndDelete) {
  // Under "Materie prime" (1) > "Principi attivi" (2).
  call("settings_anagrafiche::insert_tree_registry", {kind("ArticleClassifications"), 2, "Enzimi"});
  json rows = call("articoli_select::get_classificazioni");
  const json added = rows.back();
  EXPECT_EQ(added["1"], 2);
  EXPECT_EQ(added["2"], "Enzimi");
  EXPECT_EQ(added["3"], "Materie prime / Principi attivi / Enzimi");
  EXPECT_EQ(added["4"], ">1>2");

  call("settings_anagrafiche::update_tree_registry", {kind("ArticleClassifications"), 2, "Attivi"});
  rows = call("articoli_select::get_classificazioni");
  EXPECT_EQ(rows.back()["3"], "Materie prime / Attivi / Enzimi");
  EXPECT_EQ(
      call("settings_anagrafiche::get_tree_registry_node", {kind("ArticleClassifications"), added["0"]}),
      json({{"id", added["0"]},
            {"parent_id", 2},
            {"value", "Enzimi"},
            {"full_path", "Materie prime / Attivi / Enzimi"}}));
  const json found = table("settings_anagrafiche::get_tree_registry_table",
                           {{{"order_by", 0}}, kind("ArticleClassifications"), "enzimi"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["full_path"], "Materie prime / Attivi / Enzimi");

  call("settings_anagrafiche::delete_tree_registry", {kind("ArticleClassifications"), added["0"]});
  EXPECT_EQ(call("articoli_select::get_classificazioni").size(), rows.size() - 1);
  EXPECT_EQ(published.size(), 3u);
}

TEST_F(Lookups, CustomerTreesStartFromTheDataSet) {
  call("settings_anagrafiche::insert_tree_registry", {kind("CustomerGroups"), 0, "Ospedali"});
  const json groups = call("clienti_form::get_gruppi");
  EXPECT_EQ(groups.back()["3"], "Ospedali");
  EXPECT_EQ(groups.back()["4"], "");
  EXPECT_EQ(groups.back()["1"], 0);
}

json municipality_form(json id, const char* name) {
  return {{"id", std::move(id)}, {"istat", 40045},  {"prefisso", 543},   {"nazione", 100},
          {"editable", true},    {"comune", name},  {"provincia", "FC"}, {"regione", "Emilia-Romagna"},
          {"cap", "47011"},      {"cod_fisco", ""}, {"provincia_e", ""}};
}

TEST_F(Lookups, ASavedMunicipalityIsInTheRegistryAndTheSelect) {
  call("settings_anagrafiche::save_municipality",
       {municipality_form(none(), "Castrocaro Terme e Terra del Sole")});
  const json lookup = call("general::get_comuni");
  const json added = lookup.back();
  EXPECT_EQ(
      added,
      json({{"0", 144}, {"1", "Castrocaro Terme e Terra del Sole"}, {"2", "FC"}, {"3", "Emilia-Romagna"}}));
  const json found = table("settings_anagrafiche::get_municipalities_table", {{{"order_by", 0}}, "47011"});
  EXPECT_EQ(found, json::array({{{"row_id", 144},
                                 {"row_editable", true},
                                 {"name", "Castrocaro Terme e Terra del Sole"},
                                 {"province", "FC"},
                                 {"region", "Emilia-Romagna"},
                                 {"postal_code", "47011"}}}));
  call("settings_anagrafiche::save_municipality", {municipality_form(some(144), "Castrocaro Terme")});
  const json form = call("settings_anagrafiche::get_municipality", {144});
  EXPECT_EQ(form["comune"], "Castrocaro Terme");
  EXPECT_EQ(form["istat"], 40045);
  EXPECT_EQ(form["id"], some(144));
  call("settings_anagrafiche::delete_municipality", {144});
  EXPECT_EQ(call("general::get_comuni").size(), lookup.size() - 1);
  EXPECT_EQ(published.size(), 3u);
}

TEST_F(Lookups, MunicipalitiesSearchByNameProvinceRegionOrPostalCode) {
  auto names = [this](const char* search) {
    std::set<std::string> out;
    for (const json& row :
         table("settings_anagrafiche::get_municipalities_table", {{{"order_by", 0}}, search}))
      out.insert(row["name"].get<std::string>());
    return out;
  };
  EXPECT_EQ(names("forl"), (std::set<std::string>{"Forlì", "Forlimpopoli"}));
  EXPECT_EQ(names("47121"), (std::set<std::string>{"Forlì"}));
  EXPECT_EQ(names("fc").size(), 4u);  // Forlì, Forlimpopoli, Cesena, Cesenatico
  EXPECT_GT(names("sicilia").size(), 5u);
  EXPECT_EQ(names("").size(), call("general::get_comuni").size());
}

TEST_F(Lookups, MunicipalitiesRefuseLockedUsedOrNamelessChanges) {
  const json before = context.data->document();
  // Milano (1) is one of the locked municipalities; Rovigo (69) is the seat of a customer.
  EXPECT_EQ(refusal("settings_anagrafiche::save_municipality", {municipality_form(some(1), "Milano")}),
            "Il comune Milano non è modificabile");
  EXPECT_EQ(refusal("settings_anagrafiche::delete_municipality", {1}), "Il comune Milano non è modificabile");
  EXPECT_EQ(refusal("settings_anagrafiche::delete_municipality", {69}).rfind("Il comune è la sede di ", 0),
            0u);
  EXPECT_EQ(refusal("settings_anagrafiche::save_municipality", {municipality_form(none(), " ")}),
            "Il nome del comune non può essere vuoto");
  EXPECT_EQ(refusal("settings_anagrafiche::save_municipality", {municipality_form(some(999), "Nuovo")}),
            "Comune 999 non trovato");
  EXPECT_EQ(refusal("settings_anagrafiche::get_municipality", {999}), "Comune 999 non trovato");
  EXPECT_FALSE(call("settings_anagrafiche::get_municipality", {1})["editable"]);
  EXPECT_EQ(context.data->document(), before);
  EXPECT_TRUE(published.empty());
}

json agent_form(json id, json sede, const char* name) {
  return {{"id", std::move(id)},
          {"sede", std::move(sede)},
          {"codice", 103},
          {"reverse_charge", true},
          {"ragione_sociale", name},
          {"partita_iva", "IT04418890402"},
          {"codice_fiscale", ""},
          {"codice_sdi", "0000000"},
          {"indirizzo", "Corso della Repubblica 5"},
          {"sede_text", ""},
          {"email", "l.neri@example.it"},
          {"pec", ""},
          {"tel1", "+39 0543 1"},
          {"tel2", ""}};
}

TEST_F(Lookups, AgentsAreSavedIntoTheAgentLookup) {
  call("settings_anagrafiche::save_agent", {agent_form(none(), some(5), "Luca Neri")});
  EXPECT_EQ(call("general::get_agenti").back(), json({{"0", 3}, {"1", "Luca Neri"}}));
  const json rows = table("settings_anagrafiche::get_agents_table", {{{"order_by", 0}}, "neri"});
  EXPECT_EQ(rows, json::array({{{"row_id", 3},
                                {"business_name", "Luca Neri"},
                                {"vat_number", "IT04418890402"},
                                {"municipality", "Forlì"},
                                {"telephone", "+39 0543 1"},
                                {"email", "l.neri@example.it"}}}));
  call("settings_anagrafiche::save_agent", {agent_form(some(3), none(), "Luca Neri & C.")});
  const json form = call("settings_anagrafiche::get_agent", {3});
  EXPECT_EQ(form["ragione_sociale"], "Luca Neri & C.");
  EXPECT_EQ(form["sede"], none());
  EXPECT_EQ(form["sede_text"], "");
  EXPECT_EQ(form["reverse_charge"], true);
  EXPECT_EQ(call("settings_anagrafiche::get_agent", {1})["sede_text"], "Forlì");
  call("settings_anagrafiche::delete_agent", {3});
  EXPECT_EQ(call("general::get_agenti").size(), 2u);
}

TEST_F(Lookups, PaymentMethodsAreSavedIntoThePaymentMethodLookup) {
  call("settings_anagrafiche::save_payment_method",
       {{{"id", none()}, {"codice", 9}, {"metodo", "Bonifico 90 gg"}, {"sigla", "BB90"}}});
  EXPECT_EQ(call("general::get_metodi_di_pagamento").back(), json({{"0", 9}, {"1", "Bonifico 90 gg"}}));
  const json rows = table("settings_anagrafiche::get_payment_methods_table", {{{"order_by", 0}}});
  EXPECT_EQ(rows.back(),
            json({{"row_id", 9}, {"code", 9}, {"method", "Bonifico 90 gg"}, {"abbreviation", "BB90"}}));
  call("settings_anagrafiche::save_payment_method",
       {{{"id", some(9)}, {"codice", 19}, {"metodo", "Bonifico 90 gg f.m."}, {"sigla", "BB90FM"}}});
  EXPECT_EQ(call("settings_anagrafiche::get_payment_method", {9}),
            json({{"id", some(9)}, {"codice", 19}, {"metodo", "Bonifico 90 gg f.m."}, {"sigla", "BB90FM"}}));
  call("settings_anagrafiche::delete_payment_method", {9});
  EXPECT_EQ(call("general::get_metodi_di_pagamento").size(), 8u);
}

TEST_F(Lookups, AgentsAndPaymentMethodsRefuseBadChanges) {
  const json before = context.data->document();
  EXPECT_EQ(refusal("settings_anagrafiche::save_agent", {agent_form(none(), none(), "")}),
            "La ragione sociale non può essere vuota");
  EXPECT_EQ(refusal("settings_anagrafiche::save_agent", {agent_form(none(), some(999), "Luca Neri")}),
            "Comune 999 non trovato");
  EXPECT_EQ(refusal("settings_anagrafiche::save_agent", {agent_form(some(7), none(), "Luca Neri")}),
            "Agente 7 non trovato");
  EXPECT_EQ(refusal("settings_anagrafiche::delete_agent", {1}).rfind("L'agente è assegnato a ", 0), 0u);
  EXPECT_EQ(refusal("settings_anagrafiche::save_payment_method",
                    {{{"id", none()}, {"codice", 0}, {"metodo", "\t"}, {"sigla", ""}}}),
            "Il metodo non può essere vuoto");
  EXPECT_EQ(refusal("settings_anagrafiche::delete_payment_method", {99}),
            "Metodo di pagamento 99 non trovato");
  EXPECT_EQ(context.data->document(), before);
  EXPECT_TRUE(published.empty());
}

}  // namespace
}  // namespace peer::service
