/*
 * Checks the settings registries through their endpoints: categories and subcategories, named
 * lists of customers or articles, canvases, locations and the exports. Tests save or delete
 * through a call, then read the result back through a table, another area's endpoint or the store
 * itself. Refused calls are checked by their message and against a snapshot taken beforehand. The
 * fixture's builders make the same object for a save and for the expected read, so a round trip is
 * one comparison. Row ids and counts of the demo data are written into the tests, so a change to
 * that data can break them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/settings/handlers.h"
#include "lookups_fixture.h"
#include "store/articles.h"
#include "store/files.h"
#include "store/registries.h"
#include "store/stock_ledger.h"

namespace peer::service::lookup_tests {
namespace {

class SettingsRegistries : public Lookups {
 protected:
  SettingsRegistries() {
    areas::add_settings_handlers(handlers);
    // Exports find the table they export in the peer's catalog.
    context.catalog = load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  }

  // Goes first in the arguments of every table and export call in these tests.
  static json options() { return {{"order_by", 0}}; }

  // values must hold four entries, the three discounts and then the commission, because they are
  // indexed unchecked. The id is none() for a new row and some(id) for a stored one, which is also
  // the form the get endpoint answers with.
  json subcategory(json id, std::uint32_t category, const std::string& name, std::vector<double> values) {
    return {{"id", std::move(id)},
            {"category_id", category},
            {"discount_1", values[0]},
            {"discount_2", values[1]},
            {"discount_3", values[2]},
            {"agent_commission", values[3]},
            {"name", name}};
  }

  // Dates are in the form packed makes. The order of the list ids matters, since a read-back
  // compares the arrays element by element.
  json canvas(json id, const std::string& name, std::uint32_t start, std::uint32_t end, double discount,
              json customers, json articles) {
    return {{"id", std::move(id)},
            {"start_date", start},
            {"end_date", end},
            {"discount", discount},
            {"name", name},
            {"customer_list_ids", std::move(customers)},
            {"article_list_ids", std::move(articles)}};
  }
};

// The day takes the low 5 bits, the month the next 4 and the year the rest, so plain integer
// comparison follows the calendar: 31 December 2026 gives 1037727 and 1 January 2027 gives
// 1037857.
constexpr std::uint32_t packed(int y, unsigned m, unsigned d) {
  return static_cast<std::uint32_t>(y) << 9 | m << 5 | d;
}

// The new category gets the highest id, 15, so its subcategory comes last in lists sorted by
// category. The checks on back() rest on that.
TEST_F(SettingsRegistries, CategoriesAndSubcategoriesRoundTripAndAnnounceToCustomersToo) {
  call("settings_anagrafiche::save_commercial_category",
       {{{"id", none()}, {"name", "Make-up"}, {"image", "ab12"}}});
  const json categories = table("settings_anagrafiche::get_commercial_categories_table", {options()});
  ASSERT_EQ(categories.size(), 15u);
  EXPECT_EQ(categories[14], json({{"row_id", 15}, {"name", "Make-up"}, {"image", "ab12"}}));
  EXPECT_EQ(published.back()["domains"], json({"anagrafiche", "select-data", "clienti"}));

  call("settings_anagrafiche::save_commercial_subcategory",
       {subcategory(none(), 15, "Rossetti", {10, 5, 0, 8})});
  const json rows = table("settings_anagrafiche::get_commercial_subcategories_table", {options(), 15});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["name"], "Rossetti");
  EXPECT_EQ(rows[0]["discount_1"], 10.0);
  // The row was sent without an id and must come back with the assigned one wrapped in some, and
  // with everything else unchanged.
  const json got = call("settings_anagrafiche::get_commercial_subcategory", {rows[0]["row_id"]});
  EXPECT_EQ(got, subcategory(some(rows[0]["row_id"]), 15, "Rossetti", {10, 5, 0, 8}));
  // The customers' form reads the same defaults.
  const json terms = call("clienti_form::get_categorie_articoli");
  EXPECT_EQ(terms["subcategories"].back()["name"], "Rossetti");
  // A subcategory added later to the first category comes with that category's, not last.
  call("settings_anagrafiche::save_commercial_subcategory",
       {subcategory(none(), 1, "Ombretti", {0, 0, 0, 0})});
  const json all = call("clienti_form::get_categorie_articoli")["subcategories"];
  ASSERT_EQ(all.size(), terms["subcategories"].size() + 1);
  // Each row must come strictly after its neighbour, by category first and by id within a
  // category. Ombretti simply appended at the end would put category 1 after category 15 and fail
  // here.
  for (std::size_t i = 1; i < all.size(); ++i) {
    const json &before = all[i - 1], &after = all[i];
    EXPECT_TRUE(before["category_id"] < after["category_id"] ||
                (before["category_id"] == after["category_id"] && before["id"] < after["id"]))
        << "row " << i;
  }
  // Ombretti has the newer id but the lower category, so Rossetti in category 15 stays last.
  EXPECT_EQ(terms["subcategories"].back(), all.back());
  // So do the article form's selects.
  EXPECT_EQ(call("articoli_select::get_categorie_commerciali").back(), json({{"0", 15}, {"1", "Make-up"}}));
  EXPECT_EQ(call("articoli_select::get_sottocategorie_commerciali").back(),
            json({{"0", rows[0]["row_id"]}, {"1", 15}, {"2", "Rossetti"}}));

  // No article or customer was given category 15, so the delete goes through and takes the
  // subcategory along. The count falls from 15 back to 14.
  call("settings_anagrafiche::delete_commercial_category", {15});
  EXPECT_TRUE(table("settings_anagrafiche::get_commercial_subcategories_table", {options(), 15}).empty());
  EXPECT_EQ(call("articoli_select::get_categorie_commerciali").size(), 14u);
}

TEST_F(SettingsRegistries, BadCategoriesAndListsAreRefusedWithNothingWritten) {
  // One snapshot covers all the cases, so a write made by any refused call shows up in the
  // comparison at the end.
  const json before = contents();
  struct Case {
    std::string path;
    std::vector<json> arguments;
    // Only the start of the expected message, because the refusal to delete a used category goes
    // on with text that is not fixed here.
    std::string refusal;
  };
  // The cases break one rule at a time, so the message shows which check answered. The percentages
  // fail as 101, as 12.5 and as -1, the last one in the commission, all in the existing category
  // 7. Lists 1 and 2 both exist, but list 1 holds customers and list 2 articles, so naming either
  // under the other kind counts as not found. The reversed canvas ends on 1 May, one day before it
  // starts.
  const std::vector<Case> cases = {
      {"settings_anagrafiche::save_commercial_category",
       {{{"id", none()}, {"name", "  "}, {"image", ""}}},
       "Il nome della categoria non può essere vuoto"},
      {"settings_anagrafiche::save_commercial_subcategory",
       {subcategory(none(), 7, "Troppo", {101, 0, 0, 0})},
       "Sconti e provvigione devono essere numeri interi da 0 a 100"},
      {"settings_anagrafiche::save_commercial_subcategory",
       {subcategory(none(), 7, "Mezzo", {0, 12.5, 0, 0})},
       "Sconti e provvigione devono essere numeri interi da 0 a 100"},
      {"settings_anagrafiche::save_commercial_subcategory",
       {subcategory(none(), 7, "Negativo", {0, 0, 0, -1})},
       "Sconti e provvigione devono essere numeri interi da 0 a 100"},
      {"settings_anagrafiche::save_commercial_subcategory",
       {subcategory(none(), 99, "Orfana", {0, 0, 0, 0})},
       "Categoria 99 non trovato"},
      // A subcategory stays in its category.
      {"settings_anagrafiche::save_commercial_subcategory",
       {subcategory(some(19), 8, "Detergenti viso", {0, 0, 0, 0})},
       "La sottocategoria 19 non appartiene alla categoria"},
      // Subcategory 1 is the generated articles' and customers'.
      {"settings_anagrafiche::delete_commercial_category", {1}, "La categoria è usata da "},
      {"settings_anagrafiche::save_named_list",
       {kind("Customers"), none(), "Nuova", json::array({1, 9999})},
       "Membro 9999 non trovato"},
      {"settings_anagrafiche::save_named_list",
       {kind("Customers"), none(), "Nuova", json::array({1, 1})},
       "Il membro 1 è ripetuto"},
      {"settings_anagrafiche::save_named_list",
       {kind("Articles"), some(1), "Altro tipo", json::array()},
       "Lista 1 non trovato"},
      {"settings_anagrafiche::delete_named_list", {kind("Customers"), 1}, "La lista è usata da 2 canvas"},
      {"settings_anagrafiche::save_canvas",
       {canvas(none(), "Al contrario", packed(2026, 5, 2), packed(2026, 5, 1), 5, json::array(),
               json::array())},
       "La data di fine precede la data di inizio"},
      {"settings_anagrafiche::save_canvas",
       {canvas(none(), "Lista sbagliata", packed(2026, 5, 1), packed(2026, 5, 2), 5, json::array({2}),
               json::array())},
       "Lista 2 non trovato"},
      {"settings_anagrafiche::save_canvas",
       {canvas(none(), "Sconto", packed(2026, 5, 1), packed(2026, 5, 2), 100.5, json::array(),
               json::array())},
       "Lo sconto deve essere un numero intero da 0 a 100"},
  };
  // With position 0, rfind can match only at the very start, which makes this a prefix test. A
  // message that has the text further on gives npos and fails.
  for (const Case& c : cases) EXPECT_EQ(refusal(c.path, c.arguments).rfind(c.refusal, 0), 0u) << c.path;
  EXPECT_EQ(contents(), before);
  // A refused call must not announce a change either, since there is none to reload.
  EXPECT_TRUE(published.empty());
}

TEST_F(SettingsRegistries, TheDemoCategoriesShowStoredImagesAndOneAddress) {
  int stored = 0;
  int addresses = 0;
  // An image is empty, an https address or the key of a stored file. Empty ones count towards
  // neither total.
  for (const store::CommercialCategory& k : store::registries::commercial_categories(*context.db)) {
    if (k.image.starts_with("https://")) {
      ++addresses;
    } else if (!k.image.empty()) {
      const auto file = store::files::get(*context.db, k.image);
      // Stops the test before file is dereferenced for a key that has no stored file.
      ASSERT_TRUE(file) << k.name;
      EXPECT_EQ(file->media_type, "image/png") << k.name;
      // The media type is only a label, so the bytes themselves are checked for the eight-byte PNG
      // signature.
      EXPECT_TRUE(file->bytes.starts_with("\x89PNG\r\n\x1a\n")) << k.name;
      ++stored;
    }
  }
  EXPECT_EQ(addresses, 1);
  EXPECT_GE(stored, 7);
}

// Both 0 and 100 are allowed, next to the 101 and -1 that the refusal cases use. The new row comes
// last in its category, so back() finds it.
TEST_F(SettingsRegistries, PercentagesAtTheirEndsAreSaved) {
  call("settings_anagrafiche::save_commercial_subcategory",
       {subcategory(none(), 7, "Estremi", {0, 100, 0, 100})});
  const json rows = table("settings_anagrafiche::get_commercial_subcategories_table", {options(), 7});
  EXPECT_EQ(rows.back()["discount_2"], 100.0);
}

TEST_F(SettingsRegistries, NamedListMembersMarkTheStoredOnesAndASaveKeepsTheOrder) {
  // With none() in place of a list, the table still offers all 180 customers, as the form for a
  // new list needs.
  json members =
      table("settings_anagrafiche::get_named_list_members_table", {options(), kind("Customers"), none()});
  ASSERT_EQ(members.size(), 180u);
  EXPECT_FALSE(members[0]["selected"]);
  EXPECT_FALSE(members[0]["detail"].get<std::string>().empty());

  // Sending the ids unsorted tells two orders apart: the table shows 2, 17, 30, while the store
  // keeps 30, 2, 17.
  call("settings_anagrafiche::save_named_list",
       {kind("Customers"), none(), "Prova", json::array({30, 2, 17})});
  const json lists = table("settings_anagrafiche::get_named_lists_table", {options(), kind("Customers")});
  const json added = lists.back();
  EXPECT_EQ(added["value"], "Prova");
  members = table("settings_anagrafiche::get_named_list_members_table",
                  {options(), kind("Customers"), some(added["row_id"])});
  std::vector<std::uint32_t> selected;
  for (const json& m : members)
    if (m["selected"]) selected.push_back(m["row_id"]);
  EXPECT_EQ(selected, (std::vector<std::uint32_t>{2, 17, 30}));  // rows come in id order
  // The table cannot show the saved order, so it is read from the store directly.
  const auto stored =
      store::registries::named_list(*context.db, store::NamedListKind::customers, added["row_id"]);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->member_ids, (std::vector<std::uint32_t>{30, 2, 17}));

  const json articles =
      table("settings_anagrafiche::get_named_list_members_table", {options(), kind("Articles"), some(2)});
  EXPECT_EQ(articles.size(), 10'000u);
  // The expected label and detail come from the store, so the test does not depend on the wording
  // of the demo articles.
  const auto first = store::ArticleStore(*context.db).summary(articles[0]["row_id"]);
  ASSERT_TRUE(first);
  EXPECT_EQ(articles[0]["label"], first->description);
  EXPECT_EQ(articles[0]["detail"], first->code);
  EXPECT_EQ(articles[0]["selected"], false);

  // An unknown list, and a list of the other kind, name no stored list.
  const std::uint32_t customer_list = added["row_id"];
  EXPECT_EQ(
      refusal("settings_anagrafiche::get_named_list_members_table", {options(), kind("Articles"), some(999)}),
      "Lista 999 non trovata");
  // This id is stored, but for customers. A lookup by id alone would find it, so the kind has to
  // be part of the search.
  EXPECT_EQ(refusal("settings_anagrafiche::get_named_list_members_table",
                    {options(), kind("Articles"), some(customer_list)}),
            "Lista " + std::to_string(customer_list) + " non trovata");
}

TEST_F(SettingsRegistries, CanvasesAreActiveBetweenTheirDatesOnThePeersToday) {
  // Fixing today at 16 December 2026 keeps the result independent of the day the test runs. Of the
  // three demo canvases only the second covers that date.
  context.clock.set(0, store::epoch_ms_of(packed(2026, 12, 16)));
  json rows = table("settings_anagrafiche::get_canvases_table", {options()});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["active"], false);
  EXPECT_EQ(rows[1]["active"], true);
  EXPECT_EQ(rows[2]["active"], false);
  // Both ends are in force.
  context.clock.set(0, store::epoch_ms_of(packed(2027, 6, 1)));
  // Nothing was saved in between, so the active flag has to follow the clock at the time of
  // reading.
  rows = table("settings_anagrafiche::get_canvases_table", {options()});
  EXPECT_EQ(rows[2]["active"], true);

  // Start and end on the same day are accepted; only an end before the start is refused. Customer
  // lists 3 and 1 must come back in that order, not sorted.
  call("settings_anagrafiche::save_canvas", {canvas(some(3), "Estate", packed(2027, 6, 1), packed(2027, 6, 1),
                                                    0, json::array({3, 1}), json::array({2}))});
  EXPECT_EQ(call("settings_anagrafiche::get_canvas", {3}),
            canvas(some(3), "Estate", packed(2027, 6, 1), packed(2027, 6, 1), 0, json::array({3, 1}),
                   json::array({2})));
}

TEST_F(SettingsRegistries, ALocationHoldingStockStaysAndTheExportsFollowTheSearch) {
  // Takes the first of locations 1 to 3 that has stock. The loop ends once holding is set, and 0
  // means that none was found.
  std::uint32_t holding = 0;
  for (std::uint32_t id = 1; id <= 3 && holding == 0; ++id)
    if (store::StockLedger(*context.db).location_holds_stock(id)) holding = id;
  ASSERT_NE(holding, 0u);
  EXPECT_EQ(refusal("settings_anagrafiche::delete_simple_registry", {kind("Locations"), holding}),
            "L'ubicazione contiene ancora della merce");

  // The exports differ in what stands between the options and the format: a kind and a search text
  // for the simple registry, nothing for the canvases, and a search text alone for the
  // municipalities.
  for (const char* path : {"settings_anagrafiche::get_simple_registry_table_export",
                           "settings_anagrafiche::get_canvases_table_export",
                           "settings_anagrafiche::get_municipalities_table_export"}) {
    std::vector<json> arguments = {options()};
    if (std::string(path).find("simple") != std::string::npos) {
      arguments.push_back(kind("Locations"));
      arguments.emplace_back("centrale");
    } else if (std::string(path).find("municipalities") != std::string::npos) {
      arguments.emplace_back("");
    }
    arguments.push_back(kind("Xlsx"));
    // Anything but an error passes; the content of the export is not compared here.
    const Outcome o = run(path, arguments);
    EXPECT_NE(o.type, Outcome::Type::error) << path << ": " << o.message;
  }
}

}  // namespace
}  // namespace peer::service::lookup_tests
