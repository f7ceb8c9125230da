/*
 * Exercises the registry endpoints through the real handlers: an entry is saved, renamed or
 * deleted, then read back from the registry table, the single-entry form and the select lookup
 * that offers it. Each test gets its own context loaded with the demo data, so literal ids such as
 * 7 or 144 are the next free ones after the seed and depend on the order of calls within the test.
 * Successful writes add one event to published. Refused calls must add none and leave contents()
 * equal to the snapshot taken before them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "lookups_fixture.h"
#include "store/registries.h"

namespace peer::service::lookup_tests {
namespace {

TEST_F(Lookups, ASavedLocationShowsInTheRegistryAndInTheLookup) {
  // An id of none() creates an entry, some(2) edits the one with that id. The order of the two
  // calls decides which event is published[1] below.
  call("settings_anagrafiche::save_simple_registry", {kind("Locations"), none(), "Magazzino materie prime"});
  call("settings_anagrafiche::save_simple_registry", {kind("Locations"), some(2), "Reparto collaudo"});
  const json rows =
      table("settings_anagrafiche::get_simple_registry_table", {{{"order_by", 0}}, kind("Locations"), ""});
  // Six seeded locations and the new one. They come in id order, so id 2 is at index 1 and id 7 at
  // index 6.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[1], json({{"row_id", 2}, {"value", "Reparto collaudo"}}));
  EXPECT_EQ(rows[6], json({{"row_id", 7}, {"value", "Magazzino materie prime"}}));
  // Lookup rows are tuples, whose members appear in JSON under their positions as keys.
  EXPECT_EQ(call("general::get_ubicazioni")[6], json({{"0", 7}, {"1", "Magazzino materie prime"}}));
  EXPECT_EQ(call("settings_anagrafiche::get_simple_registry_entry", {kind("Locations"), 7}),
            json({{"id", 7}, {"value", "Magazzino materie prime"}}));
  // The reads above publish nothing, so the count is that of the two writes.
  ASSERT_EQ(published.size(), 2u);
  // The edit also announces giacenze because an existing location may already be named there;
  // creating one does not.
  EXPECT_EQ(published[1]["domains"], json({"anagrafiche", "select-data", "giacenze"}));
  EXPECT_EQ(published[1]["actor_user_id"], user.id);
  // The store's reset forgets the change.
  context.db->restore_seed();
  EXPECT_EQ(call("general::get_ubicazioni").size(), 6u);
}

TEST_F(Lookups, SimpleRegistriesSearchAndDelete) {
  const json lines = table("settings_anagrafiche::get_simple_registry_table",
                           {{{"order_by", 0}}, kind("ArticleLines"), "LINEA B"});
  ASSERT_EQ(lines.size(), 3u);  // Bellezza, Benessere, Bimbi
  // call throws unless the handler answers with a value, so a refused delete would stop the test
  // here.
  call("settings_anagrafiche::delete_simple_registry", {kind("ArticleCategories"), 6});
  const json categories = call("articoli_select::get_categorie_articolo");
  EXPECT_TRUE(std::none_of(categories.begin(), categories.end(), [](const json& r) { return r["0"] == 6; }));
}

TEST_F(Lookups, RegistriesRefuseBadInputAndChangeNothing) {
  // One snapshot serves all the refusals below. Comparing it once at the end is enough, as any
  // write left behind by one of them would still show.
  const json before = contents();
  // Spaces alone count as empty, so the text is judged without its surrounding blanks.
  EXPECT_EQ(refusal("settings_anagrafiche::save_simple_registry", {kind("Locations"), none(), "   "}),
            "Il valore non può essere vuoto");
  EXPECT_EQ(refusal("settings_anagrafiche::save_simple_registry", {kind("Locations"), some(77), "Nuova"}),
            "Voce 77 non trovata");
  EXPECT_EQ(refusal("settings_anagrafiche::delete_simple_registry", {kind("ArticleLines"), 77}),
            "Voce 77 non trovata");
  EXPECT_EQ(refusal("settings_anagrafiche::get_simple_registry_entry", {kind("Locations"), 77}),
            "Voce 77 non trovata");
  // Here 999 is the parent: a node cannot be hung under one that does not exist.
  EXPECT_EQ(
      refusal("settings_anagrafiche::insert_tree_registry", {kind("ArticleClassifications"), 999, "Nuovo"}),
      "Voce 999 non trovata");
  EXPECT_EQ(refusal("settings_anagrafiche::update_tree_registry", {kind("CustomerGroups"), 1, ""}),
            "Il nome non può essere vuoto");
  // Node 1 is the parent of node 2, so deleting it would leave a node without its parent.
  EXPECT_EQ(refusal("settings_anagrafiche::delete_tree_registry", {kind("ArticleClassifications"), 1}),
            "Il nodo ha dei sottonodi: eliminarli prima");
  // Classification 3 is "Vitamine", a leaf the generated articles use.
  EXPECT_EQ(refusal("settings_anagrafiche::delete_tree_registry", {kind("ArticleClassifications"), 3})
                .rfind("La classificazione è usata da ", 0),
            0u);
  EXPECT_EQ(contents(), before);
  EXPECT_TRUE(published.empty());
}

TEST_F(Lookups, TreeRegistryKeepsPathsThroughInsertRenameAndDelete) {
  // Under "Materie prime" (1) > "Principi attivi" (2).
  call("settings_anagrafiche::insert_tree_registry", {kind("ArticleClassifications"), 2, "Enzimi"});
  json rows = call("articoli_select::get_classificazioni");
  // A new node is the last row of the lookup. Its members are the id, the parent's id, the name,
  // the path of names and the chain of ancestor ids.
  const json added = rows.back();
  EXPECT_EQ(added["1"], 2);
  EXPECT_EQ(added["2"], "Enzimi");
  EXPECT_EQ(added["3"], "Materie prime / Principi attivi / Enzimi");
  // The chain leaves out the node's own id, unlike the path of names, which ends with the node
  // itself.
  EXPECT_EQ(added["4"], ">1>2");

  // The renamed node is the parent. The child's path must change although no call touches the
  // child.
  call("settings_anagrafiche::update_tree_registry", {kind("ArticleClassifications"), 2, "Attivi"});
  rows = call("articoli_select::get_classificazioni");
  EXPECT_EQ(rows.back()["3"], "Materie prime / Attivi / Enzimi");
  EXPECT_EQ(
      call("settings_anagrafiche::get_tree_registry_node", {kind("ArticleClassifications"), added["0"]}),
      json({{"id", added["0"]},
            {"parent_id", 2},
            {"value", "Enzimi"},
            {"full_path", "Materie prime / Attivi / Enzimi"}}));
  // The search text is in lower case while the stored name is Enzimi, so case must not matter.
  const json found = table("settings_anagrafiche::get_tree_registry_table",
                           {{{"order_by", 0}}, kind("ArticleClassifications"), "enzimi"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["full_path"], "Materie prime / Attivi / Enzimi");

  call("settings_anagrafiche::delete_tree_registry", {kind("ArticleClassifications"), added["0"]});
  // rows was read before the delete and still counts the node.
  EXPECT_EQ(call("articoli_select::get_classificazioni").size(), rows.size() - 1);
  // Insert, rename and delete each published once; the reads between them did not.
  EXPECT_EQ(published.size(), 3u);
}

TEST_F(Lookups, CustomerTreesStartFromTheDataSet) {
  // Parent 0 means the top level: the new node gets an empty ancestor chain and a path equal to
  // its name.
  call("settings_anagrafiche::insert_tree_registry", {kind("CustomerGroups"), 0, "Ospedali"});
  const json groups = call("clienti_form::get_gruppi");
  EXPECT_EQ(groups.back()["3"], "Ospedali");
  EXPECT_EQ(groups.back()["4"], "");
  EXPECT_EQ(groups.back()["1"], 0);
}

// Builds the full form that save_municipality takes; the id is none() for a new municipality and
// some(id) for an edit. The other fields are fixed, so a test can look for postal code 47011 or
// code 40045 afterwards.
json municipality_form(json id, const char* name) {
  return {{"id", std::move(id)}, {"istat", 40045},  {"prefisso", 543},   {"nazione", 100},
          {"editable", true},    {"comune", name},  {"provincia", "FC"}, {"regione", "Emilia-Romagna"},
          {"cap", "47011"},      {"cod_fisco", ""}, {"provincia_e", ""}};
}

TEST_F(Lookups, ASavedMunicipalityIsInTheRegistryAndTheSelect) {
  call("settings_anagrafiche::save_municipality",
       {municipality_form(none(), "Castrocaro Terme e Terra del Sole")});
  // Read after the insert, so the size compared at the end includes the new row, and size - 1 is
  // the seeded count again.
  const json lookup = call("general::get_comuni");
  const json added = lookup.back();
  EXPECT_EQ(
      added,
      json({{"0", 144}, {"1", "Castrocaro Terme e Terra del Sole"}, {"2", "FC"}, {"3", "Emilia-Romagna"}}));
  // The postal code finds this one row, so no seeded municipality may carry 47011.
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
  // The form gives the id back as Some, the shape that save_municipality expects for an edit.
  EXPECT_EQ(form["id"], some(144));
  call("settings_anagrafiche::delete_municipality", {144});
  EXPECT_EQ(call("general::get_comuni").size(), lookup.size() - 1);
  EXPECT_EQ(published.size(), 3u);
}

TEST_F(Lookups, MunicipalitiesSearchByNameProvinceRegionOrPostalCode) {
  // Collects the names found into a set, which drops row order and repeated names.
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
  // An empty search filters nothing. As the set merges equal names, this equality also needs the
  // demo names to be distinct.
  EXPECT_EQ(names("").size(), call("general::get_comuni").size());
}

TEST_F(Lookups, MunicipalitiesRefuseLockedUsedOrNamelessChanges) {
  const json before = contents();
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
  // A locked municipality can still be read; the form reports the lock.
  EXPECT_FALSE(call("settings_anagrafiche::get_municipality", {1})["editable"]);
  EXPECT_EQ(contents(), before);
  EXPECT_TRUE(published.empty());
}

// Builds an agent form with an optional municipality in sede. sede_text is sent empty: the name
// shown for the seat is looked up from sede, as the agents table and the form of agent 1 show.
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
  // The demo has two agents, so the new one gets id 3, which the edit and the delete below rely
  // on.
  EXPECT_EQ(call("general::get_agenti").back(), json({{"0", 3}, {"1", "Luca Neri"}}));
  const json rows = table("settings_anagrafiche::get_agents_table", {{{"order_by", 0}}, "neri"});
  EXPECT_EQ(rows, json::array({{{"row_id", 3},
                                {"business_name", "Luca Neri"},
                                {"vat_number", "IT04418890402"},
                                {"municipality", "Forlì"},
                                {"telephone", "+39 0543 1"},
                                {"email", "l.neri@example.it"}}}));
  // Saving replaces the whole form: none() for sede clears the seat set before, and its text
  // becomes empty with it.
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

// A registry change announces the lists that name its entries besides the registry and the selects: the
// movements list its locations, the articles list their classifications, the suppliers list and the
// customers' sites their municipalities, the customers' agents and the orders to validate their agents.
TEST_F(Lookups, ARegistryChangeAnnouncesTheListsThatNameItsEntries) {
  struct Case {
    const char* path;
    std::vector<json> arguments;
    json domains;
  };
  // The announcement that the registry and the selects need; cases that touch no other list expect
  // just this.
  const json registry = json::array({"anagrafiche", "select-data"});
  // New entries are named nowhere else yet.
  const std::vector<Case> cases = {
      {"settings_anagrafiche::save_simple_registry", {kind("Locations"), none(), "Reparto nuovo"}, registry},
      {"settings_anagrafiche::save_simple_registry",
       {kind("Locations"), some(2), "Reparto collaudo"},
       json::array({"anagrafiche", "select-data", "giacenze"})},
      {"settings_anagrafiche::save_simple_registry",
       {kind("ArticleLines"), some(1), "Linea rinominata"},
       registry},
      {"settings_anagrafiche::update_tree_registry",
       {kind("ArticleClassifications"), 2, "Attivi"},
       json::array({"anagrafiche", "select-data", "articoli"})},
      {"settings_anagrafiche::update_tree_registry",
       {kind("CustomerGroups"), 1, "Gruppo rinominato"},
       registry},
      {"settings_anagrafiche::save_municipality", {municipality_form(none(), "Bertinoro")}, registry},
      {"settings_anagrafiche::save_municipality",
       {municipality_form(some(144), "Bertinoro di Romagna")},
       json::array({"anagrafiche", "select-data", "fornitori", "clienti"})},
      {"settings_anagrafiche::save_agent", {agent_form(none(), none(), "Luca Neri")}, registry},
      {"settings_anagrafiche::save_agent",
       {agent_form(some(3), none(), "Luca Neri & C.")},
       json::array({"anagrafiche", "select-data", "clienti", "ordini-da-cliente"})},
  };
  for (const Case& c : cases) {
    // Names the case in a failure, since all of them share the assertions below.
    SCOPED_TRACE(std::string(c.path) + " " + json(c.arguments).dump());
    // Drops the event of the previous case, so that index 0 belongs to this call.
    published.clear();
    call(c.path, c.arguments);
    // ASSERT leaves the test on a mismatch, so published[0] is not read from an empty vector. The
    // domains are then compared as JSON arrays, in which order counts.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0]["domains"], c.domains);
  }
}

TEST_F(Lookups, PaymentMethodsAreSavedIntoThePaymentMethodLookup) {
  call("settings_anagrafiche::save_payment_method",
       {{{"id", none()}, {"codice", 9}, {"metodo", "Bonifico 90 gg"}, {"sigla", "BB90"}}});
  EXPECT_EQ(call("general::get_metodi_di_pagamento").back(), json({{"0", 9}, {"1", "Bonifico 90 gg"}}));
  const json rows = table("settings_anagrafiche::get_payment_methods_table", {{{"order_by", 0}}});
  EXPECT_EQ(rows.back(),
            json({{"row_id", 9}, {"code", 9}, {"method", "Bonifico 90 gg"}, {"abbreviation", "BB90"}}));
  // The edit moves codice from 9 to 19 while the entry keeps id 9. The read and the delete below
  // therefore go by id, not by codice.
  call("settings_anagrafiche::save_payment_method",
       {{{"id", some(9)}, {"codice", 19}, {"metodo", "Bonifico 90 gg f.m."}, {"sigla", "BB90FM"}}});
  EXPECT_EQ(call("settings_anagrafiche::get_payment_method", {9}),
            json({{"id", some(9)}, {"codice", 19}, {"metodo", "Bonifico 90 gg f.m."}, {"sigla", "BB90FM"}}));
  call("settings_anagrafiche::delete_payment_method", {9});
  // With the added method gone, the eight seeded ones remain.
  EXPECT_EQ(call("general::get_metodi_di_pagamento").size(), 8u);
}

TEST_F(Lookups, AgentsAndPaymentMethodsRefuseBadChanges) {
  const json before = contents();
  EXPECT_EQ(refusal("settings_anagrafiche::save_agent", {agent_form(none(), none(), "")}),
            "La ragione sociale non può essere vuota");
  // A seat must name an existing municipality, so an unknown id is refused and not stored as a
  // dangling reference.
  EXPECT_EQ(refusal("settings_anagrafiche::save_agent", {agent_form(none(), some(999), "Luca Neri")}),
            "Comune 999 non trovato");
  EXPECT_EQ(refusal("settings_anagrafiche::save_agent", {agent_form(some(7), none(), "Luca Neri")}),
            "Agente 7 non trovato");
  // Agent 1 is in use. The number of its uses depends on the demo data, so just the start of the
  // message is compared.
  EXPECT_EQ(refusal("settings_anagrafiche::delete_agent", {1}).rfind("L'agente è assegnato a ", 0), 0u);
  // A tab counts as blank just as spaces do.
  EXPECT_EQ(refusal("settings_anagrafiche::save_payment_method",
                    {{{"id", none()}, {"codice", 0}, {"metodo", "\t"}, {"sigla", ""}}}),
            "Il metodo non può essere vuoto");
  EXPECT_EQ(refusal("settings_anagrafiche::delete_payment_method", {99}),
            "Metodo di pagamento 99 non trovato");
  EXPECT_EQ(contents(), before);
  EXPECT_TRUE(published.empty());
}

// Registry texts are bounded as their inputs are: 255 characters (of any width) are kept, one more is
// refused before anything is written.
TEST_F(Lookups, RegistryTextsBeyondTheirInputsAreRefused) {
  std::string longest;
  // è takes two bytes in UTF-8, so the accepted text has 255 characters in 510 bytes. A limit
  // counted in bytes would refuse it.
  for (std::size_t i = 0; i < store::kMaximumTextCharacters; ++i) longest += "è";
  const std::string too_long = longest + "e";
  const std::string refused = "Il testo non può superare 255 caratteri";
  // The arguments are a function of the text, so one case can send both the refused and the
  // longest accepted value.
  struct Case {
    const char* path;
    std::function<std::vector<json>(const std::string&)> arguments;
  };
  const std::vector<Case> cases = {
      {"settings_anagrafiche::save_simple_registry",
       [](const std::string& t) {
         return std::vector<json>{kind("Locations"), none(), t};
       }},
      {"settings_anagrafiche::insert_tree_registry",
       [](const std::string& t) {
         return std::vector<json>{kind("CustomerGroups"), 0, t};
       }},
      {"settings_anagrafiche::update_tree_registry",
       [](const std::string& t) {
         return std::vector<json>{kind("ArticleClassifications"), 2, t};
       }},
      {"settings_anagrafiche::save_municipality",
       [](const std::string& t) {
         json form = municipality_form(none(), "Bertinoro");
         // The text goes into a field other than the name, here and in the agent and payment
         // cases, so the bound has to cover more than names.
         form["regione"] = t;
         return std::vector<json>{form};
       }},
      {"settings_anagrafiche::save_agent",
       [](const std::string& t) {
         json form = agent_form(none(), none(), "Luca Neri");
         form["indirizzo"] = t;
         return std::vector<json>{form};
       }},
      {"settings_anagrafiche::save_payment_method",
       [](const std::string& t) {
         return std::vector<json>{{{"id", none()}, {"codice", 0}, {"metodo", "Bonifico"}, {"sigla", t}}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Taken anew for each case, because the accepted call at the end of the previous one has
    // changed the store.
    const json before = contents();
    EXPECT_EQ(refusal(c.path, c.arguments(too_long)), refused);
    EXPECT_EQ(contents(), before);
    // call throws if the handler refuses, so this proves that the limit itself is still allowed.
    EXPECT_NO_THROW(call(c.path, c.arguments(longest)));
  }
  // Two values of the longest kind still leave the lookup far within a message.
  EXPECT_EQ(call("general::get_ubicazioni").back()["1"], longest);
}

// Paths are kept on the nodes: a rename rewrites its own subtree and nothing else, and a tree goes at
// most 16 levels deep.
TEST_F(Lookups, TreePathsFollowARenameInItsSubtreeOnlyAndDepthIsBounded) {
  std::uint32_t parent = 0;
  std::vector<std::uint32_t> chain;
  // Builds one chain from the top level down, each node under the one just added. The last row of
  // the lookup is the newest node, and its id becomes the next parent.
  for (int level = 1; level <= store::kMaximumTreeDepth; ++level) {
    call("settings_anagrafiche::insert_tree_registry",
         {kind("CustomerClassifications"), parent, "Livello " + std::to_string(level)});
    parent = call("clienti_form::get_classificazioni").back()["0"].get<std::uint32_t>();
    chain.push_back(parent);
  }
  // The chain now has 16 nodes and parent is the deepest, so this child would be the seventeenth
  // level.
  EXPECT_EQ(refusal("settings_anagrafiche::insert_tree_registry",
                    {kind("CustomerClassifications"), parent, "Troppo profondo"}),
            "Un albero non può avere più di 16 livelli");
  const json deepest = call("clienti_form::get_classificazioni").back();
  std::string ids;
  // Stops before the last element, because a node's chain holds its ancestors and not itself: 15
  // ids for the node on level 16.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) ids += ">" + std::to_string(chain[i]);
  EXPECT_EQ(deepest["4"], ids);
  EXPECT_EQ(deepest["3"].get<std::string>().rfind("Livello 1 / Livello 2 / Livello 3 / ", 0), 0u);

  // A separate tree, kept to show that the rename below does not reach beyond its own registry.
  const json others = call("articoli_select::get_classificazioni");
  // SQLite's running count of rows inserted, updated or deleted on this connection; reads do not
  // raise it. The difference after the rename shows how many rows were rewritten.
  const int changes_before = context.db->sql().getTotalChanges();
  // Index 13 is level 14, as the chain counts from zero. Levels 14, 15 and 16 hold its name in
  // their paths, which makes three rows.
  call("settings_anagrafiche::update_tree_registry",
       {kind("CustomerClassifications"), chain[13], "Quattordici"});
  // The node and the two below it, plus the version row an area may keep: nothing else is written.
  EXPECT_LE(context.db->sql().getTotalChanges() - changes_before, 4);
  const json after = call("clienti_form::get_classificazioni");
  // Level 13 above the renamed node and levels 15 and 16 below it keep their names; just the one
  // segment between them changes.
  EXPECT_NE(after.back()["3"].get<std::string>().find("/ Livello 13 / Quattordici / Livello 15 / Livello 16"),
            std::string::npos);
  EXPECT_EQ(call("articoli_select::get_classificazioni"), others);
}

}  // namespace
}  // namespace peer::service::lookup_tests
