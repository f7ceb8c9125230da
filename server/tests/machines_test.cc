/*
 * Runs the machine handlers in process on demo data that the fixture loads for each test, with no
 * network or session in between. A request goes from run, which repeats the session's permission
 * check, to the dispatcher; call then decodes the answer with the catalog's result type, while
 * refusal returns the error text. Events raised on the way collect in published, so a test can
 * tell a write that was announced from one that was not. Reads are mostly checked by saving
 * something and fetching it again through the same handlers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/machines/handlers.h"
#include "flatweave/message.h"
#include "store/machines.h"
#include "store/users.h"
#include "test_catalog.h"

namespace peer::testing {
namespace {

using nlohmann::json;

// Optional values travel as a tagged object: some(77) gives {"variant": "Some", "value": 77}, and
// none() has no "value" key at all.
json some(json v) { return {{"variant", "Some"}, {"value", std::move(v)}}; }
json none() { return {{"variant", "None"}}; }

const service::Catalog& service_catalog() {
  // Loaded on first use and then shared by the tests of this process. The static keeps the catalog
  // alive, so the returned reference and the endpoints found through it stay valid.
  static const auto catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  return *catalog;
}

// The demo machines: bill 886 of PFC00001 and bill 2 of MSC00001 are configured.
constexpr std::uint32_t kArticleWithTwoBills = 6396;
constexpr std::uint32_t kItsFirstBill = 886;
constexpr std::uint32_t kOtherArticleBill = 2;

// Calls the area's handlers directly, after the permission check of the session, as a demo user.
class Machines : public ::testing::Test {
 protected:
  // Subscribes after the demo data is loaded, so published holds what a test causes and nothing
  // from the loading.
  Machines() {
    load_demo(context);
    areas::add_machines_handlers(handlers);
    subscription = context.events.subscribe([this](const json& e) { published.push_back(e); });
  }
  // The subscribed lambda captures this and writes to published. Members are destroyed after this
  // body has run, so unsubscribing here ends the callbacks while the vector still exists.
  ~Machines() override { context.events.unsubscribe(subscription); }

  // Both lookups are dereferenced unchecked: the user must exist in the demo data and the path in
  // the catalog, so a misspelt name in a test is undefined behaviour and not a clean failure.
  service::Outcome run(const std::string& path, const std::vector<json>& args, const std::string& user) {
    const app::User u = *store::users::find(*context.db, user);
    // The session refuses a call without its permission before any handler runs.
    if (!handlers.allows(path, u))
      return service::Outcome::error(tavix::ErrorCode::handler, service::kNotAllowed);
    service::CallContext c{*service_catalog().find(path), args, u, context, 4194304};
    return handlers.dispatch(c);
  }

  // A call's result decoded from its bytes, so every answer is held to its record.
  json call(const std::string& path, const std::vector<json>& args = {}, const std::string& user = "admin") {
    // A function that returns a value cannot use ASSERT, so a refused call is recorded as a
    // failure and answered with JSON null. The test goes on, and later checks on that null may
    // fail as a consequence.
    const service::Outcome o = run(path, args, user);
    EXPECT_EQ(o.type, service::Outcome::Type::value) << path << ": " << o.message;
    if (o.type != service::Outcome::Type::value) return nullptr;
    const auto r = flatweave::read_message(o.body, service_catalog().find(path)->result);
    EXPECT_TRUE(r.ok) << r.error.message;
    return r.value;
  }

  std::string refusal(const std::string& path, const std::vector<json>& args,
                      const std::string& user = "admin") {
    // Serves both kinds of refusal, since a missing permission and a handler's own error carry the
    // same error code. If the call succeeds the type check records it, and the message is still
    // returned for comparison.
    const service::Outcome o = run(path, args, user);
    EXPECT_EQ(o.type, service::Outcome::Type::error) << path;
    EXPECT_EQ(o.code, tavix::ErrorCode::handler);
    return o.message;
  }

  json catalog() { return call("machine_configuration::get_catalog"); }

  app::Context context;
  service::Handlers handlers;
  std::uint64_t subscription = 0;
  std::vector<json> published;
};

// The id decides what a save does: none() creates a plant, some(id) changes the existing one. The
// same holds for machine and preset drafts.
json plant_draft(json id, std::uint32_t location, const std::string& name) {
  return {{"id", std::move(id)}, {"location_id", location}, {"name", name}};
}

json machine_draft(json id, std::uint32_t plant, const std::string& name, std::vector<std::string> names) {
  return {{"id", std::move(id)}, {"plant_id", plant}, {"name", name}, {"variable_names", std::move(names)}};
}

// The catalog sends records with named fields, the lookup sends rows keyed by position. Equal
// sizes and the same first plant tie the two reads together.
TEST_F(Machines, TheCatalogAndThePlantLookupListTheSamePlantsLinea1AndLinea2First) {
  const json c = catalog();
  ASSERT_GE(c["plants"].size(), 6U);
  EXPECT_EQ(c["plants"][0], json({{"id", 1}, {"location_id", 2}, {"name", "Linea 1"}}));
  EXPECT_EQ(c["plants"][1]["name"], "Linea 2");
  EXPECT_EQ(c["machines"].size(), 30U);
  EXPECT_EQ(c["machines"][0]["variable_names"],
            json({"Temperatura forno", "Velocità nastro", "Pezzi prodotti", "Stato ciclo"}));
  EXPECT_EQ(c["locations"][0], json({{"0", 1}, {"1", "Magazzino centrale"}}));
  const json lookup = call("general::get_impianti");
  ASSERT_EQ(lookup.size(), c["plants"].size());
  EXPECT_EQ(lookup[0], json({{"0", 1}, {"1", "Linea 1"}}));
}

TEST_F(Machines, SavesAreRefusedWithTheirReasonAndWriteNothing) {
  // A snapshot of the whole catalog, compared again once all the cases have run: a refused save
  // that still wrote a plant, machine or preset would show up as a difference.
  const json before = catalog();
  struct Case {
    const char* path;
    std::vector<json> args;
    std::string message;
  };
  // The cases sit close to the limits. A name of blanks counts as empty; "a" and "a " are
  // duplicates because names are compared trimmed; intervals 0 and 86401 lie one outside the range
  // 1 to 86400. Ids that exist but belong elsewhere are refused as well, such as preset 3 under
  // machine 1 or bill 2 under article 6396.
  const std::vector<Case> cases = {
      {"machine_configuration::save_plant",
       {plant_draft(none(), 1, "  ")},
       "Il nome dell'impianto è obbligatorio."},
      {"machine_configuration::save_plant", {plant_draft(none(), 9, "Linea 9")}, "Ubicazione 9 non trovata"},
      {"machine_configuration::save_plant", {plant_draft(some(77), 1, "Linea 9")}, "Impianto 77 non trovato"},
      {"machine_configuration::save_machine",
       {machine_draft(none(), 1, "", {"a"})},
       "Il nome della macchina è obbligatorio."},
      {"machine_configuration::save_machine",
       {machine_draft(none(), 1, "Nuova", {"a", "a "})},
       "Inserisci nomi di variabile non vuoti e senza duplicati."},
      {"machine_configuration::save_machine",
       {machine_draft(none(), 1, "Nuova", {"a", " "})},
       "Inserisci nomi di variabile non vuoti e senza duplicati."},
      {"machine_configuration::save_machine",
       {machine_draft(none(), 77, "Nuova", {})},
       "Impianto 77 non trovato"},
      {"machine_configuration::save_machine",
       {machine_draft(some(777), 1, "Nuova", {})},
       "Macchina 777 non trovata"},
      {"machine_configuration::save_preset",
       {json{{"id", none()}, {"machine_id", 777}, {"name", "P"}, {"values", json::array()}}},
       "Macchina 777 non trovata"},
      {"machine_configuration::save_preset",
       {json{{"id", none()}, {"machine_id", 1}, {"name", " "}, {"values", json::array()}}},
       "Il nome della configurazione è obbligatorio."},
      // Preset 3 belongs to machine 2.
      {"machine_configuration::save_preset",
       {json{{"id", some(3)}, {"machine_id", 1}, {"name", "P"}, {"values", json::array()}}},
       "Configurazione 3 non trovata"},
      {"machine_configuration::delete_preset", {1, 3}, "Configurazione 3 non trovata"},
      {"machine_configuration::delete_machine", {777}, "Macchina 777 non trovata"},
      {"machine_configuration::save_bom_configuration",
       {kArticleWithTwoBills, kOtherArticleBill, json::array()},
       "La distinta base 2 non è dell'articolo 6396"},
      {"machine_configuration::save_bom_configuration",
       {999999, 1, json::array()},
       "Articolo 999999 non trovato"},
      {"machine_configuration::save_logging",
       {1, "Temperatura forno", 3, 0},
       "Modalità di registrazione non valida: 3"},
      {"machine_configuration::save_logging",
       {1, "Temperatura forno", 2, 0},
       "L'intervallo minimo deve essere compreso tra 1 e 86400 secondi."},
      {"machine_configuration::save_logging",
       {1, "Temperatura forno", 2, 86401},
       "L'intervallo minimo deve essere compreso tra 1 e 86400 secondi."},
      {"machine_configuration::save_logging", {777, "X", 1, 0}, "Macchina 777 non trovata"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.path, c.args), c.message) << c.path;
  EXPECT_EQ(catalog(), before);
  EXPECT_TRUE(published.empty());
}

// Walks two limited users through the permissions. "registrazioni" may read and save logging but
// is refused plants, presets and history; "magazzino" may read the catalog but not the live
// status. Calls expected to fail go through run, because call would record their refusal as a
// failure.
TEST_F(Machines, ChangesNeedTheirFlagAndTheLoggingUserReadsOnlyLogging) {
  const service::Outcome o =
      run("machine_configuration::save_plant", {plant_draft(none(), 1, "X")}, "registrazioni");
  EXPECT_EQ(o.type, service::Outcome::Type::error);
  EXPECT_EQ(o.message, service::kNotAllowed);
  EXPECT_EQ(run("machine_configuration::get_presets", {1}, "registrazioni").type,
            service::Outcome::Type::error);
  EXPECT_EQ(run("machine_configuration::get_history", {1, none(), ""}, "registrazioni").type,
            service::Outcome::Type::error);
  // Logging is answered as one string that contains JSON, not as a record, so it is taken out as
  // text and then parsed.
  EXPECT_TRUE(json::parse(call("machine_configuration::get_logging", {1}, "registrazioni").get<std::string>())
                  .is_array());
  // The check is inside call, which fails the test unless this user's save gives a value.
  call("machine_configuration::save_logging", {1, "Velocità nastro", 1, 0}, "registrazioni");
  // The per-article window reads the catalog without any plant flag.
  EXPECT_EQ(run("machine_configuration::get_catalog", {}, "magazzino").type, service::Outcome::Type::value);
  EXPECT_EQ(run("connessione_macchinari::get_real_time_status", {}, "magazzino").type,
            service::Outcome::Type::error);
}

TEST_F(Machines, APlantIsCreatedAndChangedAndAnnouncedToTheSelects) {
  call("machine_configuration::save_plant", {plant_draft(none(), 3, "Linea 5")});
  json plants = catalog()["plants"];
  // Relies on a new plant being listed last; the change below must keep it there.
  const json created = plants.back();
  EXPECT_EQ(created["name"], "Linea 5");
  EXPECT_EQ(created["location_id"], 3);
  call("machine_configuration::save_plant", {plant_draft(some(created["id"]), 1, " Linea 5 bis")});
  plants = catalog()["plants"];
  EXPECT_EQ(plants.back()["name"], " Linea 5 bis");  // names are stored as typed
  EXPECT_EQ(plants.back()["location_id"], 1);
  // Two saves give two events. A plant also names "select-data", since plants appear in the
  // general lookup too, while the machine changes in the next test announce
  // "machine-configuration" alone.
  ASSERT_EQ(published.size(), 2U);
  EXPECT_EQ(published[0]["domains"], json({"machine-configuration", "select-data"}));
}

TEST_F(Machines, AMachineKeepsItsVariableOrderAndItsDeletionTakesItsPresets) {
  // The names are out of alphabetical order and two differ only in case, so sorting them or
  // comparing them without case would change or refuse this list.
  call("machine_configuration::save_machine", {machine_draft(none(), 2, "Tappatrice 9", {"b", "a", "A"})});
  json c = catalog();
  const json created = c["machines"].back();
  EXPECT_EQ(created["variable_names"], json({"b", "a", "A"}));
  const std::uint32_t id = created["id"].get<std::uint32_t>();
  // The nested braces build an array holding one object with "name" and "value"; one level less
  // would turn "values" into the object itself.
  call("machine_configuration::save_preset", {json{{"id", none()},
                                                   {"machine_id", id},
                                                   {"name", "Forno"},
                                                   {"values", {{{"name", "b"}, {"value", "1"}}}}}});
  const json presets = call("machine_configuration::get_presets", {id});
  ASSERT_EQ(presets.size(), 1U);
  EXPECT_EQ(presets[0]["values"], json({{{"name", "b"}, {"value", "1"}}}));
  call("machine_configuration::delete_machine", {id});
  c = catalog();
  for (const json& p : c["presets"]) EXPECT_NE(p["machine_id"], id);
  // Back at the demo's 30 machines: one was added and the same one deleted. Checking just that the
  // presets are gone would miss a wrong machine being removed.
  EXPECT_EQ(c["machines"].size(), 30U);
  // One event each for saving the machine, saving the preset and deleting the machine; the presets
  // go with the machine without an event of their own, and reads announce nothing.
  EXPECT_EQ(published.size(), 3U);
  EXPECT_EQ(published[2]["domains"], json({"machine-configuration"}));
  // A window still open on the deleted machine reads nothing about it, and is told of no failure.
  EXPECT_EQ(call("machine_configuration::get_presets", {id}), json::array());
  EXPECT_EQ(call("machine_configuration::get_alarms", {id}), json::array());
  EXPECT_EQ(call("machine_configuration::get_logging", {id}), "[]");
  EXPECT_EQ(call("machine_configuration::get_history", {id, none(), ""}),
            json({{"rows", json::array()}, {"has_more", false}}));
}

TEST_F(Machines, ABillsPlantsAreStoredAsSentEvenNamingWhatIsGone) {
  // Plant 99 and preset 999 name nothing that exists, and 999 stands before 1. Reading the same
  // value back shows that the list is neither filtered nor sorted. Plant 2 with no presets must
  // survive as an entry too.
  const json plants = {{{"plant_id", 99}, {"preset_ids", {999, 1}}},
                       {{"plant_id", 2}, {"preset_ids", json::array()}}};
  call("machine_configuration::save_bom_configuration", {kArticleWithTwoBills, kItsFirstBill, plants});
  const json a = call("machine_configuration::get_article_configuration", {kArticleWithTwoBills});
  EXPECT_EQ(a["code"], "PFC00001");
  ASSERT_EQ(a["boms"].size(), 2U);
  EXPECT_EQ(a["boms"][0]["id"], kItsFirstBill);
  EXPECT_EQ(a["boms"][0]["name"], "Distinta principale");
  EXPECT_EQ(a["boms"][0]["plants"], plants);
  // The article's other bill stays empty: the save is bound to the bill and not to the article.
  EXPECT_EQ(a["boms"][1]["plants"], json::array());
  // The production side reads the same through the store.
  const auto entries = store::MachineStore(*context.db).bom_plants(kItsFirstBill);
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].preset_ids, (std::vector<std::uint32_t>{999, 1}));
}

TEST_F(Machines, LoggingKeepsAnIntervalOnlyForModeTwoAndAnnouncesNothing) {
  // Mode 2 keeps its 30 seconds, while the 45 sent with mode 1 is stored as 0. The expected text
  // also fixes the order: "Pezzi prodotti" comes first although it was saved second.
  call("machine_configuration::save_logging", {5, "Velocità nastro", 2, 30});
  call("machine_configuration::save_logging", {5, "Pezzi prodotti", 1, 45});
  const json entries = json::parse(call("machine_configuration::get_logging", {5}).get<std::string>());
  EXPECT_EQ(entries, json::parse(R"([{"variable":"Pezzi prodotti","mode":1,"intervalSeconds":0},
                                     {"variable":"Velocità nastro","mode":2,"intervalSeconds":30}])"));
  EXPECT_TRUE(published.empty());
}

TEST_F(Machines, HistoryPagesGoFromTheNewestTowardsOlderRowsAndFilterWithoutCase) {
  const json first = call("machine_configuration::get_history", {1, none(), ""});
  ASSERT_EQ(first["rows"].size(), 50U);
  EXPECT_TRUE(first["has_more"]);
  EXPECT_GT(first["rows"][0]["id"], first["rows"][49]["id"]);
  const json next = call("machine_configuration::get_history", {1, some(first["rows"][49]["id"]), ""});
  // The cursor is exclusive: a page starts just below the id it is given, so no row repeats.
  // Expecting exactly one less also needs machine 1's ids to run without a gap at this point.
  EXPECT_EQ(next["rows"][0]["id"].get<std::uint64_t>(), first["rows"][49]["id"].get<std::uint64_t>() - 1);
  const json filtered = call("machine_configuration::get_history", {2, none(), "VELOCITÀ"});
  // SQLite folds ASCII letters only: "VELOCITÀ" does not find "Velocità"; "velocit" does.
  EXPECT_TRUE(filtered["rows"].empty());
  // The cut-off "VELOCIT" leaves out the accented letter, so ASCII case folding is enough to
  // match.
  const json velocity = call("machine_configuration::get_history", {2, none(), "VELOCIT"});
  ASSERT_FALSE(velocity["rows"].empty());
  for (const json& r : velocity["rows"]) EXPECT_EQ(r["name"], "Velocità nastro");
  // Machine 2 has 300 rows: the seventh page is the last.
  json page = first;
  std::optional<std::uint64_t> cursor;
  int pages = 0;
  // Each page's last id becomes the next cursor, which needs a non-empty page because back() is
  // undefined on an empty array. With 50 rows a page, six rounds cover 251 to 300 rows; a full
  // last page must already report has_more as false, or one more round would read an empty page.
  do {
    page = call("machine_configuration::get_history", {2, cursor ? some(*cursor) : none(), ""});
    cursor = page["rows"].back()["id"].get<std::uint64_t>();
    ++pages;
  } while (page["has_more"].get<bool>());
  EXPECT_EQ(pages, 6);
  // At least one of machine 1's 50 newest rows must be a fault, so that the flag is seen set and
  // not just decoded.
  bool fault = false;
  for (const json& r : first["rows"]) fault = fault || r["fault"].get<bool>();
  EXPECT_TRUE(fault);
}

TEST_F(Machines, LiveValuesFollowThePeersClock) {
  const std::int64_t t0 = 1797000000000;
  // The clock is set by hand, so the two readings lie exactly two seconds apart without waiting.
  context.clock.set(0, t0);
  const json a = call("connessione_macchinari::get_real_time_status");
  context.clock.set(0, t0 + 2000);
  const json b = call("connessione_macchinari::get_real_time_status");
  // Maps machine id to status. Machine 4 is checked with count, as it must be absent and at()
  // would throw for it.
  std::map<std::uint32_t, std::uint64_t> status;
  for (const json& m : a["machines"]) status[m["0"].get<std::uint32_t>()] = m["2"].get<std::uint64_t>();
  EXPECT_EQ(status.at(1), 1U);
  EXPECT_EQ(status.at(2), 0U);
  EXPECT_EQ(status.at(3), 2U);
  EXPECT_EQ(status.count(4), 0U);
  // Returns "(none)" for a variable that is not in the answer, which keeps "not reported" apart
  // from an empty value.
  auto value = [](const json& s, std::uint32_t machine, const std::string& name) {
    for (const json& v : s["variables"])
      if (v["0"] == machine && v["1"] == name) return v["2"].get<std::string>();
    return std::string("(none)");
  };
  EXPECT_NE(value(a, 1, "Temperatura forno"), value(b, 1, "Temperatura forno"));
  EXPECT_NE(value(a, 1, "Livello serbatoio"), "(none)");  // reported, not defined
  EXPECT_EQ(value(a, 4, "Temperatura forno"), "(none)");  // never heard from
  // An offline machine's values stay those of the hour.
  EXPECT_EQ(value(a, 2, "Coppia di serraggio"), value(b, 2, "Coppia di serraggio"));
  // Alarms rise and clear: "Temperatura fuori soglia" turns every 7 s.
  auto active = [&](std::int64_t at) {
    // Moves the clock before asking. An alarm missing from the list counts as not active, so the
    // false expected below accepts either way of being clear.
    context.clock.set(0, at);
    for (const json& alarm : call("machine_configuration::get_alarms", {1}))
      if (alarm["name"] == "Temperatura fuori soglia") return alarm["active"].get<bool>();
    return false;
  };
  const std::int64_t period = 7000;
  // Rounds up to the next multiple of 14 seconds after t0, where the alarm's active half begins.
  // 1797000000000 / 14000 is 128357142 in whole numbers; one more, times 14000, gives
  // 1797000002000. The alarm is on there and off 7000 ms later.
  const std::int64_t start = (t0 / (2 * period) + 1) * 2 * period;
  EXPECT_TRUE(active(start));
  EXPECT_FALSE(active(start + period));
}

TEST(MachineVariableNames, TrimmedNamesMustBeFilledAndDifferent) {
  // An empty list is valid, and names differing in case are different. Trimming comes before both
  // checks, so " a" repeats "a".
  EXPECT_TRUE(store::valid_variable_names({}));
  EXPECT_TRUE(store::valid_variable_names({"a", "A"}));
  EXPECT_FALSE(store::valid_variable_names({"a", " a"}));
  EXPECT_FALSE(store::valid_variable_names({"a", ""}));
}

}  // namespace
}  // namespace peer::testing
