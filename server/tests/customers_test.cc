/*
 * Sends the calls of the customer form, the customer list and the settings pages to a demo store,
 * then opens stores of its own for the seed at scale. The form tests read a record as JSON, change
 * it and save it back; what the save did shows in a second read, in the announced domains or in a
 * snapshot of the contents. The fixed ids and counts, such as 180 customers or id 12 with code
 * 1012, come from the demo data, so a change there moves them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "lookups_fixture.h"
#include "store/customers.h"
#include "store/registry_scale_seed.h"
#include "store/suppliers.h"

// The customer registry against the demo store: the record with its rows and their ids, refusals that
// write nothing, and the registries that customers keep in use.
namespace peer::service::lookup_tests {
namespace {

json options(std::uint32_t order = 0) { return {{"order_by", order}}; }

class Customers : public Lookups {
 protected:
  json stored(std::uint32_t id) { return call("clienti_form::get_data", {id}); }
  // Takes the document in the shape stored() gives it and passes its two halves as separate
  // arguments, customer first; at() throws if either key is missing.
  void update(const json& data) {
    call("clienti_form::save_update", {data.at("customer"), data.at("subcategory_discounts")});
  }
};

TEST_F(Customers, ListFiltersByCodeAndNameAndSortsByItsCodes) {
  const json all = table("clienti_main_page::get_clienti", {options(), "", none()});
  ASSERT_EQ(all.size(), 180u);
  const json twelve = table("clienti_main_page::get_clienti", {options(), "", some(1012)});
  ASSERT_EQ(twelve.size(), 1u);
  EXPECT_EQ(twelve[0].at("id"), 12);
  // Order 4 brings code 1180 to the top. Codes run as 1000 + id, as 1012 for id 12 shows, so this
  // is customer 180.
  const json by_code = table("clienti_main_page::get_clienti", {options(4), "", none()});
  EXPECT_EQ(by_code[0].at("code"), 1180);
  EXPECT_TRUE(table("clienti_main_page::get_clienti", {options(), "nessuno così", none()}).empty());

  // Quotes and the LIKE wildcards are text like any other, and a long name is kept whole.
  const std::string odd = "Cliente 100% \"L'Oro\" _x_ " + std::string(10000, 'z');
  json data = stored(3);
  data["customer"]["business_name"] = odd;
  update(data);
  // The search text differs from the stored name in case (l'oro for L'Oro, _X for _x) and covers
  // just a piece of it, so one hit shows that the filter ignores case and matches inside the name.
  const json found = table("clienti_main_page::get_clienti", {options(), "l'oro\" _X", none()});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].at("business_name"), odd);
  EXPECT_EQ(table("clienti_main_page::get_clienti", {options(), "100%", none()}).size(), 1u);
  // Read as a LIKE pattern, 1_0 would match the 100 in the name just saved; taken literally it
  // occurs nowhere.
  EXPECT_TRUE(table("clienti_main_page::get_clienti", {options(), "1_0", none()}).empty());
}

// A new name reaches the shipment lists too, which name the customer.
TEST_F(Customers, ARenameAlsoAnnouncesTheShipmentLists) {
  json data = stored(2);
  data["customer"]["business_name"] = "Cliente rinominato S.p.A.";
  // Drops whatever was announced earlier, so that entry 0 below belongs to this save.
  published.clear();
  update(data);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published.at(0).at("domains"), json::array({"clienti", "ordini-da-cliente", "scarichi"}));
}

// Saves a record twice: first untouched, where nothing but the announcement may show, then with
// one row added and one removed, where the rows that stay must keep their ids.
TEST_F(Customers, ARecordSavedAsLoadedIsUnchangedAndKeepsItsRowIds) {
  // A customer with subcategory discounts (every other one has them).
  json data = stored(2);
  ASSERT_FALSE(data.at("subcategory_discounts").empty());
  ASSERT_FALSE(data.at("customer").at("locations").empty());
  published.clear();
  update(data);
  // The comparison covers the row ids too, so a save that deleted the rows and inserted them again
  // under new ids would fail here.
  EXPECT_EQ(stored(2), data);
  // Without a new name the save leaves out scarichi, which the rename test above expects as a
  // third domain.
  EXPECT_EQ(published.at(0).at("domains"), json::array({"clienti", "ordini-da-cliente"}));

  // A new site, one subcategory dropped: the other rows keep their ids.
  json site = data["customer"]["locations"][0];
  // None marks the row as new. The copy would otherwise carry the id of the first site and name
  // the same row twice.
  site["id"] = none();
  site["description"] = "Magazzino nuovo";
  data["customer"]["locations"].push_back(site);
  data["subcategory_discounts"].erase(0);
  update(data);
  const json again = stored(2);
  ASSERT_EQ(again["customer"]["locations"].size(), data["customer"]["locations"].size());
  EXPECT_EQ(again["customer"]["locations"][0]["id"], data["customer"]["locations"][0]["id"]);
  // The site went in with None and comes back last with Some, so the store gave it an id. That is
  // why this part compares single fields and not the whole record.
  EXPECT_EQ(again["customer"]["locations"].back()["id"].at("variant"), "Some");
  EXPECT_EQ(again["subcategory_discounts"], data["subcategory_discounts"]);
}

// Each case spoils one thing in a record that loads from the store, so the message can be traced
// to a single cause, and the contents must be the same before and after.
TEST_F(Customers, RefusedSavesWriteNothing) {
  const json data = stored(3);
  // The id of a site that exists but belongs to customer 4: customer 3 must be refused it because
  // of its owner, not because the row is absent.
  const json other_site = stored(4)["customer"]["locations"][0]["id"];
  struct Case {
    const char* name;
    // Receives the customer and the discounts in the order the save takes them, and edits them in
    // place.
    std::function<void(json&, json&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"blank name", [](json& c, json&) { c["business_name"] = ""; },
       "La ragione sociale non può essere vuota"},
      {"unknown seat", [](json& c, json&) { c["municipality_id"] = 999; }, "Comune 999 non trovato"},
      {"unknown group", [](json& c, json&) { c["group_id"] = 99; }, "Gruppo 99 non trovato"},
      {"unknown transport", [](json& c, json&) { c["transport_type_id"] = 9; }, "Porto 9 non trovato"},
      {"unknown agent",
       [](json& c, json&) {
         c["agents"] = json::array({{{"id", none()}, {"agent_id", 55}}});
       },
       "Agente 55 non trovato"},
      {"foreign site", [&](json& c, json&) { c["locations"][0]["id"] = other_site; },
       "Riga sedi " + std::to_string(other_site.at("value").get<std::uint32_t>()) + " non trovata"},
      {"unknown subcategory",
       [](json&, json& d) {
         d = json::array({{{"discount_1", 1.0},
                           {"discount_2", 0.0},
                           {"discount_3", 0.0},
                           {"agent_commission", 0.0},
                           {"subcategory_id", 404}}});
       },
       "Sottocategoria 404 non trovata"},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, so that one change does not carry over into the next.
    json customer = data.at("customer");
    json discounts = data.at("subcategory_discounts");
    c.change(customer, discounts);
    // Compares the whole contents and not just customer 3: a save that wrote the customer before
    // it met the bad discount row would show here.
    const json before = contents();
    EXPECT_EQ(refusal("clienti_form::save_update", {customer, discounts}), c.message) << c.name;
    EXPECT_EQ(contents(), before) << c.name;
  }
}

// The expected messages take their numbers from count_using on the same database, so they follow
// the demo data instead of repeating its counts.
TEST_F(Customers, RegistriesInUseStay) {
  const store::CustomerStore customers(*context.db);
  const auto seat = customers.customer(1)->municipality_id;
  const auto seated = customers.count_using(store::CustomerReference::municipality, seat);
  EXPECT_EQ(refusal("settings_anagrafiche::delete_municipality", {seat}),
            "Il comune è la sede di " + std::to_string(seated) + " clienti");
  const auto method = customers.customer(1)->payment_method_id;
  EXPECT_EQ(refusal("settings_anagrafiche::delete_payment_method", {method}),
            "Il metodo di pagamento è usato da " +
                std::to_string(customers.count_using(store::CustomerReference::payment_method, method)) +
                " clienti");
  const auto group = customers.customer(1)->group_id;
  EXPECT_EQ(refusal("settings_anagrafiche::delete_tree_registry", {kind("CustomerGroups"), group}),
            "Il nodo è usato da " +
                std::to_string(customers.count_using(store::CustomerReference::group, group)) + " clienti");
  // A customer that goes frees what it used; deleting it twice finds nothing. (One without orders,
  // which could not go.)
  const auto gone_seat = customers.customer(180)->municipality_id;
  // Counted before the deletion, since the check at the end expects exactly one customer fewer at
  // this seat.
  const auto gone_seated = customers.count_using(store::CustomerReference::municipality, gone_seat);
  call("clienti_main_page::elimina", {180});
  EXPECT_EQ(refusal("clienti_main_page::elimina", {180}), "Cliente 180 non trovato");
  EXPECT_EQ(customers.count_using(store::CustomerReference::municipality, gone_seat), gone_seated - 1);
}

// The registries at scale: the recipe fills both registries with copies of the demo's records, each
// findable by its own name, code and VAT number; a malformed recipe stops the seed.
TEST(RegistryScale, TheRecipeFillsBothRegistriesWithRecordsOfTheirOwn) {
  namespace fs = std::filesystem;
  // The demo's first VAT number, from its body.
  EXPECT_EQ(store::italian_vat_number(3000324659), "IT30003246599");
  // The number is padded to ten digits and a check digit follows. For 7 the tenth digit is doubled
  // to 14, which counts as 1 + 4 = 5, and 10 - 5 gives the final 5.
  EXPECT_EQ(store::italian_vat_number(7), "IT00000000075");
  const std::string demo = std::string(PEER_SOURCE_DIR) + "/data/demo";
  // The process id keeps runs that go on at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("peer-registry-scale-" + std::to_string(::getpid()));
  const auto open_with = [&](const json& recipe) {
    // The folder has to go first: a plain copy fails on files that are already there, and the
    // recipe of an earlier call would remain.
    fs::remove_all(folder);
    fs::copy(demo, folder);
    // The stream is a temporary, closed at the end of this statement, so the recipe is complete on
    // disk before the store opens the folder.
    std::ofstream(folder / "zz-registry-scale.json") << json{{"registry_scale", recipe}}.dump();
    return store::Database::open({"", folder.string()});
  };
  const auto db = open_with({{"customers", 500}, {"suppliers", 150}});
  const auto number = [&](const char* sql) { return db->sql().execAndGet(sql).getInt64(); };
  EXPECT_EQ(number("SELECT count(*) FROM customers"), 500);
  // As many distinct codes as rows means that no copy kept the code of its model; the VAT numbers
  // are checked the same way.
  EXPECT_EQ(number("SELECT count(DISTINCT code) FROM customers"), 500);
  EXPECT_EQ(number("SELECT count(DISTINCT vat_number) FROM customers"), 500);
  EXPECT_EQ(number("SELECT count(*) FROM suppliers"), 150);
  EXPECT_EQ(number("SELECT count(DISTINCT vat_number) FROM suppliers"), 150);
  // Customer 181 copies customer 1, with its sites and agents.
  const store::CustomerStore customers(*db);
  const auto copy = customers.customer(181);
  const auto model = customers.customer(1);
  // Stops the test here if either record is absent, because the lines below dereference both.
  ASSERT_TRUE(copy && model);
  EXPECT_EQ(copy->business_name, model->business_name + " 181");
  EXPECT_EQ(copy->code, 1181);
  // The body of a copy's VAT number is 6000000000 plus its id, so 181 gives 6000000181 before the
  // check digit is added.
  EXPECT_EQ(copy->vat_number, store::italian_vat_number(6000000181));
  EXPECT_EQ(copy->municipality_id, model->municipality_id);
  EXPECT_EQ(copy->sites.size(), model->sites.size());
  EXPECT_EQ(copy->agents.size(), model->agents.size());
  EXPECT_EQ(store::SupplierStore(*db).supplier(121)->payment_methods.size(),
            store::SupplierStore(*db).supplier(1)->payment_methods.size());
  EXPECT_THROW((void)open_with({{"customers", -1}}), store::StoreError);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace peer::service::lookup_tests
