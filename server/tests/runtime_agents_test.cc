/*
 * These tests drive the form sessions and the consoles of the runtime_agents area through its
 * handlers, without a network. A call looks up the endpoint in the generated catalog, dispatches
 * it and, for a value, reads the answer's bytes back by the declared result type before decoding
 * the document. Form tests pass the session returned by one submit on to the next, since an
 * accepted submit raises the version that the next one must name. Console tests repeat one session
 * id instead, because the peer remembers the selected node or the running scan under it. Expected
 * refusals are compared by their full text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "areas/runtime_agents/handlers.h"
#include "flatweave/message.h"
#include "service/agent_document.h"
#include "store/runtime_agents.h"
#include "store/users.h"
#include "test_catalog.h"

namespace peer::testing {
namespace {

using nlohmann::json;
using service::agent_document::Value;

// This is 9007199254740993, the first whole number a double cannot hold: it would round to
// 9007199254740992. Starting versions here exposes any step that passes them through a double. The
// shift starts from a 64-bit one because 53 places would overflow an int.
constexpr std::uint64_t kFirstVersion = (std::uint64_t{1} << 53) + 1;

// Loaded on the first call and then shared by the tests of this process, which only read it. The
// load result is dereferenced unchecked, so the generated folder must be present under
// PEER_SOURCE_DIR.
const service::Catalog& service_catalog() {
  static const auto catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  return *catalog;
}

// Gives the encoded form that form_submit takes as its input: an object with a "nodes" list, which
// the refusal test below alters by hand to get malformed documents.
json doc(const Value& value) { return service::agent_document::encode(value); }

// Calls the area's handlers directly, as a demo user.
class RuntimeAgents : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so sessions opened, flags changed and
  // clocks set in one test do not reach the next.
  RuntimeAgents() {
    load_demo(context);
    areas::add_runtime_agents_handlers(handlers);
  }

  service::Outcome call(const std::string& path, const std::vector<json>& args,
                        const std::string& user = "admin") {
    // The user is read from the store at each call, so its current flags are passed on. A test
    // about flags that change in mid-session has to use call_as with a user it read earlier.
    return call_as(*store::users::find(*context.db, user), path, args);
  }

  // A call of a session that logged in as `user` was then.
  service::Outcome call_as(const app::User& user, const std::string& path, const std::vector<json>& args) {
    // The path is given without its area, which is added here. The catalog entry is dereferenced
    // at once, so the name must be one the catalog holds.
    service::CallContext c{*service_catalog().find("runtime_agents::" + path), args, user, context, 4194304};
    return handlers.dispatch(c);
  }

  // The decoded document a call answers.
  Value value(const std::string& path, const std::vector<json>& args, const std::string& user = "admin") {
    const service::Outcome o = call(path, args, user);
    EXPECT_EQ(o.type, service::Outcome::Type::value) << o.message;
    // EXPECT_EQ only records the failure and goes on. Without this return the body of a refusal
    // would be read as if it were a result.
    if (o.type != service::Outcome::Type::value) return nullptr;
    // Reading the bytes back by the catalog's result type tests what a client would decode,
    // including that the answer fits its declared type.
    const auto r = flatweave::read_message(o.body, service_catalog().find("runtime_agents::" + path)->result);
    EXPECT_TRUE(r.ok) << r.error.message;
    return service::agent_document::decode(r.value);
  }

  // Besides the text, this checks that the refusal came with the handler error code. It returns
  // the message so that callers can compare it whole.
  std::string refusal(const std::string& path, const std::vector<json>& args,
                      const std::string& user = "admin") {
    const service::Outcome o = call(path, args, user);
    EXPECT_EQ(o.type, service::Outcome::Type::error);
    EXPECT_EQ(o.code, tavix::ErrorCode::handler);
    return o.message;
  }

  // The endpoint takes the plant first; the helper puts the view first so that plant 1 can be the
  // default.
  Value open(const std::string& view, std::uint32_t plant = 1) {
    return value("script_view_open", {plant, view});
  }

  // Sends the version held in the given session value, so the caller must go on with the returned
  // value: submitting twice from the same one is refused as out of date once the first was
  // accepted.
  Value submit(const Value& session, const std::string& operation, const Value& input) {
    return value("form_submit", {session["id"], session["version"], operation, doc(input)});
  }

  app::Context context;
  service::Handlers handlers;
};

TEST_F(RuntimeAgents, ListsEachPlantsViewsInOrder) {
  const Value first = value("script_views", {1});
  std::vector<std::string> titles;
  for (const Value& v : first) titles.push_back(v["title"].get<std::string>());
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Cambio formato flacone", "Registrazione lotto detergente",
                                      "Verifica etichettatrice", "Calibrazione dosatore", "Machine check"}));
  // Comparing the whole object also proves that a listed view carries no other field than these
  // two.
  EXPECT_EQ(first[0], (Value{{"id", "cambio-formato-flacone"}, {"title", "Cambio formato flacone"}}));
  EXPECT_EQ(value("script_views", {2}),
            Value::parse(R"([{"id":"cambio-bobina-film","title":"Cambio bobina film"}])"));
  // A plant without views gets an empty list and not a refusal.
  EXPECT_EQ(value("script_views", {7}), Value::array());
  // This user may list the views, yet the refusal test below shows that the same user may not open
  // one: listing and opening need different flags.
  EXPECT_EQ(value("script_views", {1}, "moduli_lettura").size(), 5U);
}

// Each case is wrong in one respect, so the text that comes back shows which check refused it. The
// open session is shared by the cases and must stay at its first version throughout.
TEST_F(RuntimeAgents, RefusesWithTheirTexts) {
  const Value session = open("cambio-formato-flacone");
  const std::string id = session["id"].get<std::string>();
  json kind8 = doc(Value::array({1}));
  // The document is encoded properly first and then a single node gets the kind 8, so the only
  // thing wrong with it is that kind.
  kind8["nodes"][1]["kind"] = 8;
  struct Case {
    const char* name;
    std::string path;
    std::vector<json> args;
    std::string user;
    std::string text;
  };
  // The rounded version is 2^53, exactly what a double makes of the session's real version, and it
  // must count as stale. A session of another user gets the same text as one that does not exist,
  // so the answer does not reveal that the id is in use.
  const std::vector<Case> cases = {
      {"an unknown view", "script_view_open", {1, "nessuno"}, "admin", "Modulo nessuno non trovato"},
      {"another plant's view",
       "script_view_open",
       {2, "machine-check"},
       "admin",
       "Modulo machine-check non trovato"},
      {"an unknown session", "form_get", {"0000"}, "admin", "Sessione 0000 non trovata"},
      {"another user's session", "form_cancel", {id}, "magazzino", "Sessione " + id + " non trovata"},
      {"a rounded version",
       "form_submit",
       {id, kFirstVersion - 1, "start", doc(nullptr)},
       "admin",
       "Versione della sessione non aggiornata: riaprire il modulo"},
      {"a malformed input",
       "form_submit",
       {id, kFirstVersion, "start", kind8},
       "admin",
       "Documento non valido: Invalid document kind"},
      {"an empty input",
       "form_submit",
       {id, kFirstVersion, "start", json{{"nodes", json::array()}}},
       "admin",
       "Documento non valido: Invalid document size"},
      {"an operation the flow lacks",
       "form_submit",
       {id, kFirstVersion, "salta", doc(nullptr)},
       "admin",
       "Operazione salta non disponibile"},
      {"a list without the permission",
       "script_views",
       {1},
       "ospite",
       "Operazione non consentita: manca il permesso impianti.FORMS_VIEW"},
      {"an open without the permission",
       "script_view_open",
       {1, "cambio-formato-flacone"},
       "moduli_lettura",
       "Operazione non consentita: manca il permesso impianti.FORMS_USE"},
  };
  for (const Case& c : cases) {
    // The cases share one EXPECT line, so the trace is what tells in a failure message which of
    // them went wrong.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.path, c.args, c.user), c.text);
  }
  // None of the refused submits moved the session.
  EXPECT_EQ(value("form_get", {id})["version"], kFirstVersion);
}

// Follows one session through its whole flow: pending, form, summary, complete. Each of the three
// accepted submits adds exactly one to the version, ending at kFirstVersion + 3, while the refused
// ones in between add nothing.
TEST_F(RuntimeAgents, ChangesTheBottleFormatInExactVersions) {
  Value s = open("cambio-formato-flacone");
  EXPECT_EQ(s["phase"], "pending");
  EXPECT_EQ(s["version"], kFirstVersion);
  // A pending session has nothing to show yet, so the key is left out altogether.
  EXPECT_FALSE(s.contains("view"));
  EXPECT_EQ(s["title"], "Cambio formato flacone");

  s = submit(s, "start", nullptr);
  EXPECT_EQ(s["phase"], "form");
  EXPECT_EQ(s["version"], kFirstVersion + 1);
  // A reference into s, good only until s is assigned again by the next accepted submit.
  const Value& form = s["view"]["layout"]["children"][0];
  EXPECT_EQ(form["schema"]["properties"]["lotto"]["errorMessage"], "Il lotto ha la forma L2407-118");
  EXPECT_EQ(form["schema"]["properties"]["velocita"]["default"], 120);
  std::vector<std::string> order;
  // The properties must come in the order of the form. Sorted by key, noteTurno would stand before
  // pezzi, so this also proves that neither the encoding nor Value sorts them.
  for (const auto& [name, p] : form["schema"]["properties"].items())
    order.push_back(p["title"].get<std::string>());
  EXPECT_EQ(order, (std::vector<std::string>{"Formato", "Lotto", "Pezzi", "Note turno",
                                             "Velocità riempitrice (pz/min)"}));

  // The field velocita is left out on purpose, to see its default filled in, and noteTurno is an
  // explicit null.
  const Value good = {
      {"formato", "Tanica 5 l"}, {"lotto", "L2407-118"}, {"pezzi", 1200}, {"noteTurno", nullptr}};
  // Three inputs break one rule of one field each: the shape of the lot, the range of the pieces,
  // the list of formats. The last is no object at all, so no field can be checked.
  const std::vector<std::pair<Value, std::string>> bad = {
      {Value{{"formato", "Tanica 5 l"}, {"lotto", "L24-1"}, {"pezzi", 1200}},
       "Documento non valido: Il lotto ha la forma L2407-118"},
      {Value{{"formato", "Tanica 5 l"}, {"lotto", "L2407-118"}, {"pezzi", 60000}},
       "Documento non valido: Pezzi fuori intervallo"},
      {Value{{"formato", "Bidone"}, {"lotto", "L2407-118"}, {"pezzi", 1}},
       "Documento non valido: Formato sconosciuto"},
      {Value("testo"), "Documento non valido: atteso un oggetto"},
  };
  for (const auto& [input, text] : bad) {
    // The same version is sent each time. Had one refusal raised it, the next would be refused for
    // its version and the text would not match.
    EXPECT_EQ(refusal("form_submit", {s["id"], s["version"], "submit", doc(input)}), text);
  }

  s = submit(s, "submit", good);
  EXPECT_EQ(s["version"], kFirstVersion + 2);
  // This refers into the new value of s and holds until the submit that completes the session.
  const Value& summary = s["view"]["layout"]["children"][0]["schema"]["properties"];
  EXPECT_EQ(s["view"]["layout"]["children"][0]["ui"]["order"],
            Value::parse(R"(["formato","lotto","pezzi","noteTurno","velocita"])"));
  // The second step shows the submitted values as constants to confirm, no longer as fields to
  // fill in.
  EXPECT_EQ(summary["pezzi"]["const"], 1200);
  EXPECT_TRUE(summary["noteTurno"]["const"].is_null());
  // The input had no velocita, so the 120 comes from the default in the form's schema.
  EXPECT_EQ(summary["velocita"]["const"], 120);
  EXPECT_EQ(summary["lotto"]["readOnly"], true);

  // An empty object is enough to confirm the summary, since there is nothing left to enter.
  s = submit(s, "submit", Value::object());
  EXPECT_EQ(s["phase"], "complete");
  EXPECT_EQ(s["version"], kFirstVersion + 3);
  // The version sent is the current one, yet a completed session takes no more submits and answers
  // with the text of a stale version.
  EXPECT_EQ(refusal("form_submit", {s["id"], s["version"], "submit", doc(nullptr)}),
            "Versione della sessione non aggiornata: riaprire il modulo");
  // A completed session is not cancelled afterwards.
  EXPECT_EQ(call("form_cancel", {s["id"]}).type, service::Outcome::Type::value);
  EXPECT_EQ(value("form_get", {s["id"]})["phase"], "complete");
}

TEST_F(RuntimeAgents, EndsSessionsAsTheirFlowsSay) {
  // This flow has no step that waits for input, so it is complete as soon as it is opened. The
  // next one waits for its start and fails on it.
  EXPECT_EQ(open("verifica-etichettatrice")["phase"], "complete");
  EXPECT_EQ(submit(open("calibrazione-dosatore"), "start", nullptr)["phase"], "failed");

  const Value pending = open("registrazione-lotto-detergente");
  ASSERT_EQ(call("form_cancel", {pending["id"]}).type, service::Outcome::Type::value);
  // Cancelling again is accepted like the first time, so a client may repeat the request without
  // first asking for the phase.
  ASSERT_EQ(call("form_cancel", {pending["id"]}).type, service::Outcome::Type::value);
  EXPECT_EQ(value("form_get", {pending["id"]})["phase"], "cancelled");

  const Value english = submit(open("machine-check"), "start", nullptr);
  // The language belongs to the single form: this view is in English while the others of the plant
  // have Italian titles.
  EXPECT_EQ(english["view"]["layout"]["children"][0]["ui"]["language"], "en");
  EXPECT_EQ(submit(open("cambio-bobina-film", 2), "start", nullptr)["view"]["title"], "Cambio bobina film");
}

TEST_F(RuntimeAgents, RegistersADetergentLotWithoutStoringTheUnlockCode) {
  Value s = submit(open("registrazione-lotto-detergente"), "start", nullptr);
  // The form learns only that a code is stored: in place of the value it gets an object with a
  // "$secret" marker.
  EXPECT_EQ(s["view"]["initial"]["codiceSbloccoPlc"]["$secret"], "stored");
  const Value& tabs = s["view"]["layout"]["children"][0]["tabs"];
  ASSERT_EQ(tabs.size(), 3U);
  EXPECT_EQ(tabs[0]["schema"]["properties"]["componenti"]["default"].size(), 12U);
  // The twelve default components are sent back unchanged, which gives the stored row a known size
  // to check below.
  Value input = {{"lotto", "D2407-031"},
                 {"componenti", tabs[0]["schema"]["properties"]["componenti"]["default"]},
                 {"codiceSbloccoPlc", "4711"}};
  // One component is below the lower limit of two. The refusal leaves the version alone, so the
  // valid submit that follows can still use the same s.
  EXPECT_EQ(refusal("form_submit", {s["id"], s["version"], "submit",
                                    doc({{"lotto", "D2407-031"}, {"componenti", Value::array({1})}})}),
            "Documento non valido: da 2 a 40 componenti");
  EXPECT_EQ(submit(s, "submit", input)["phase"], "complete");
  // The row is read straight from the table, because the point is what was written to the database
  // and not what a call shows of it.
  SQLite::Statement q(context.db->sql(), "SELECT inputs FROM script_form_sessions WHERE id = ?");
  q.bind(1, s["id"].get<std::string>());
  ASSERT_TRUE(q.executeStep());
  const std::string stored = q.getColumn(0).getString();
  // Searching the whole text, not one key, finds the code under whatever name it might have been
  // stored.
  EXPECT_EQ(stored.find("4711"), std::string::npos);
  // Shows that the inputs were stored, so the code is not missing merely because nothing was
  // written.
  EXPECT_EQ(Value::parse(stored)["componenti"].size(), 12U);
}

// Calls the store function that other areas use: it takes the name of the flow, with underscores,
// and a title of the caller's choice. The session must belong to admin, since the submit below
// runs as admin and a session of another user would not be found. No dispatch stands in between,
// so an unknown flow surfaces as a thrown Refusal and not as an error outcome.
TEST_F(RuntimeAgents, OpensANamedFlowForAnotherArea) {
  const Value s =
      store::runtime_agents::open_flow(*context.db, 1, "cambio_formato_flacone", "Avvio produzione",
                                       store::users::find(*context.db, "admin")->id);
  EXPECT_EQ(s["title"], "Avvio produzione");
  EXPECT_EQ(submit(s, "start", nullptr)["phase"], "form");
  EXPECT_THROW((void)store::runtime_agents::open_flow(*context.db, 1, "nessuno", "", 1), store::Refusal);
}

// The request is itself JSON text, passed to the endpoint as one string argument, hence the dump.
// The session id is fixed because these option consoles are only asked single questions.
std::string console_request(const std::string& console, const std::string& operation) {
  return json{{"session", "2b8e6a2c-1f0d-4d8e-9a61-53f1c2e0a7b4"},
              {"console", console},
              {"path", {"porta"}},
              {"operation", operation},
              {"input", json::object()},
              {"binding", json::object()}}
      .dump();
}

TEST_F(RuntimeAgents, AnswersTheOptionsConsoles) {
  const Value ports = value("console_request", {1, 0, console_request("serial-ports", "list")})["items"];
  ASSERT_EQ(ports.size(), 8U);
  // The flag is optional on an item; value() takes a missing one as false, so ports without it
  // count as usable.
  EXPECT_EQ(
      std::count_if(ports.begin(), ports.end(), [](const Value& p) { return p.value("disabled", false); }),
      1);
  const Value recipes = value("agent_console_request", {3, 0, console_request("recipes", "list")})["items"];
  ASSERT_EQ(recipes.size(), 40U);
  for (const Value& r : recipes) {
    // Recipes carry typed fields of their own, and the numbers must arrive as numbers, not as
    // text.
    EXPECT_TRUE(r["speed"].is_number() && r["volume"].is_number()) << r.dump();
  }
  EXPECT_EQ(value("console_request", {1, 0, console_request("recipes", "close")}), Value::object());
  EXPECT_EQ(refusal("console_request", {1, 0, console_request("bilance", "list")}),
            "Console bilance non disponibile");
  EXPECT_EQ(refusal("console_request", {1, 0, console_request("recipes", "scrivi")}),
            "Operazione scrivi non prevista dalla console");
  // Text that is no JSON gets its own refusal, as no console or operation can be read from it.
  EXPECT_EQ(refusal("console_request", {1, 0, "{"}), "Richiesta console non valida");
}

// A request of one session to a session console.
std::string session_request(const std::string& session, const std::string& console,
                            const std::string& operation, const json& input = json::object()) {
  // The caller chooses the session id here, because these consoles keep state between requests: a
  // later write or status must name the session of the earlier inspect or scan.
  return json{{"session", session},     {"console", console}, {"path", {"variabili"}},
              {"operation", operation}, {"input", input},     {"binding", json::object()}}
      .dump();
}

TEST_F(RuntimeAgents, BrowsesTheOpcUaServerPageByPage) {
  const std::string s = "6f1c2d3e-0000-4000-8000-000000000001";
  const Value root =
      value("console_request",
            {1, 0, session_request(s, "opcua-browser", "browse", {{"nodeId", "opc.tcp://10.20.1.15:4840"}})});
  std::vector<std::string> machines;
  for (const Value& item : root["items"]) machines.push_back(item["label"].get<std::string>());
  EXPECT_EQ(machines, (std::vector<std::string>{"Riempitrice R1", "Tappatrice T1", "Etichettatrice E1",
                                                "Fardellatrice F1"}));
  // An empty cursor marks the last page, so the four machines are the complete answer.
  EXPECT_EQ(root["cursor"], "");
  Value page = value("console_request",
                     {1, 0, session_request(s, "opcua-browser", "browse", {{"nodeId", "ns=2;s=R1"}})});
  std::size_t tags = page["items"].size();
  int pages = 1;
  while (page["cursor"] != "") {
    // Later pages are asked for with the cursor alone; the node id is sent only for the first
    // page.
    page = value("console_request",
                 {1, 0, session_request(s, "opcua-browser", "browse", {{"cursor", page["cursor"]}})});
    tags += page["items"].size();
    ++pages;
  }
  EXPECT_EQ(tags, 300U);
  // 300 tags in six pages make 50 a page on average. The sixth holds Tag300 and already has the
  // empty cursor, so a reader does not have to fetch an empty page to learn that the list has
  // ended.
  EXPECT_EQ(pages, 6);
  EXPECT_EQ(page["items"].back()["nodeId"], "ns=2;s=R1.Tag300");
  EXPECT_EQ(
      refusal("console_request", {1, 0, session_request(s, "opcua-browser", "browse", {{"cursor", "R1:x"}})}),
      "Cursore R1:x non valido");
  EXPECT_EQ(
      refusal("console_request",
              {1, 0, session_request(s, "opcua-browser", "browse", {{"nodeId", "opc.tcp://10.0.0.9:4840"}})}),
      "Server OPC UA opc.tcp://10.0.0.9:4840 non raggiungibile");
}

// A write names only the value; the node it goes to is the one that the same session inspected
// last. The order of the calls therefore matters: the first write is refused because nothing has
// been inspected yet.
TEST_F(RuntimeAgents, InspectsAndWritesATagUnderTheWriteFlag) {
  const std::string s = "6f1c2d3e-0000-4000-8000-000000000002";
  const auto request = [&](const std::string& operation, const json& input) {
    return std::vector<json>{1, 0, session_request(s, "opcua-browser", operation, input)};
  };
  EXPECT_EQ(refusal("console_request", request("write", {{"valore", "1"}})),
            "Nessun nodo selezionato: ispezionare prima una variabile");
  const Value inspected = value("console_request", request("inspect", {{"nodeId", "ns=2;s=T1.Tag001"}}));
  EXPECT_EQ(inspected["items"][0]["selection"],
            (Value{{"nodeId", "ns=2;s=T1.Tag001"}, {"name", "Temperatura 1"}, {"dataType", "Double"}}));
  // The text is checked against the data type of the inspected node, a Double, so a word is
  // refused.
  EXPECT_EQ(refusal("console_request", request("write", {{"valore", "caldo"}})),
            "Valore \"caldo\" non valido per il tipo Double");
  const Value written = value("console_request", request("write", {{"valore", "42.5"}}));
  EXPECT_EQ(written["details"][4], (Value{{"label", "Valore"}, {"value", "42.5"}}));
  // The read-only technician browses and inspects, but may not write.
  EXPECT_EQ(value("console_request", request("inspect", {{"nodeId", "ns=2;s=T1.Tag002"}}),
                  "tecnico_lettura")["items"][0]["label"],
            "Pressione 1");
  EXPECT_EQ(refusal("console_request", request("write", {{"valore", "2"}}), "tecnico_lettura"),
            "Operazione non consentita: manca il permesso impianti.PROTOCOL_WRITE");
  // Each machine has 300 tags, so Tag301 is the first name past the end.
  EXPECT_EQ(refusal("console_request", request("inspect", {{"nodeId", "ns=2;s=T1.Tag301"}})),
            "Nodo ns=2;s=T1.Tag301 non trovato");
  EXPECT_EQ(refusal("console_request", request("delete", json::object())),
            "Operazione delete non prevista dalla console");
  // The write flag taken away while the session goes on counts from the next request.
  const app::User session = *store::users::find(*context.db, "admin");
  // The user was copied before this change and still carries the old flags. Only a handler that
  // asks the store again can refuse the write below.
  set_stored_flags(context, session.id, {"impianti.PROTOCOL_READ"});
  const service::Outcome refused = call_as(session, "console_request", request("write", {{"valore", "3"}}));
  EXPECT_EQ(refused.type, service::Outcome::Type::error);
  EXPECT_EQ(refused.message, "Operazione non consentita: manca il permesso impianti.PROTOCOL_WRITE");
}

// The progress is worked out from the peer's clock at the time of each status request, so the test
// needs no waiting: it sets the clock and asks.
TEST_F(RuntimeAgents, ScansModbusAddressesWithThePeersClock) {
  const std::string s = "6f1c2d3e-0000-4000-8000-000000000003";
  const auto request = [&](const std::string& operation) {
    return std::vector<json>{1, 0, session_request(s, "modbus-scan", operation)};
  };
  EXPECT_EQ(refusal("console_request", request("status")), "Nessuna scansione in corso");
  context.clock.set(0, 1'000'000);
  const Value started = value("console_request", request("scan"));
  EXPECT_EQ(started["scansionati"], 0);
  EXPECT_EQ(started["dispositivi"].size(), 0U);
  // The scan takes 20 ms an address, so 1,000 ms after the start 50 addresses are done.
  context.clock.set(0, 1'000'000 + 20 * 50);
  const Value half = value("console_request", request("status"));
  EXPECT_EQ(half["scansionati"], 50);
  EXPECT_EQ(half["stato"], "In corso");
  EXPECT_EQ(half["dispositivi"].size(), 7U);
  // 8,000 ms would be enough for 400 addresses, but the count stops at 254, which is reached after
  // 5,080 ms.
  context.clock.set(0, 1'000'000 + 20 * 400);
  const Value done = value("console_request", request("status"));
  EXPECT_EQ(done["scansionati"], 254);
  EXPECT_EQ(done["dispositivi"].size(), 9U);
  EXPECT_EQ(done["stato"], "Completata");
  // Once the complete scan was answered there is nothing more to say.
  EXPECT_TRUE(value("console_request", request("status")).is_null());
  EXPECT_EQ(value("console_request", request("close")), Value::object());
  EXPECT_EQ(refusal("console_request", request("status")), "Nessuna scansione in corso");
}

TEST_F(RuntimeAgents, AnswersTheAlarmLogWithinTheDocumentLimits) {
  const Value log =
      value("console_request",
            {1, 0, session_request("6f1c2d3e-0000-4000-8000-000000000004", "alarm-log", "load")});
  // The log comes as one document, and value() has already checked that an answer of this size can
  // be read back.
  ASSERT_EQ(log["allarmi"].size(), 2000U);
  EXPECT_EQ(log["allarmi"][0]["ora"], "16/12/2026 09:00");
  // The entries run from newest to oldest, seven minutes apart on average: 1,999 steps of 7
  // minutes are 13,993 minutes, or 9 days, 17 hours and 13 minutes before the first.
  EXPECT_EQ(log["allarmi"][1999]["ora"], "06/12/2026 15:47");
  EXPECT_EQ(log["attivi"].size(), 3U);
  EXPECT_EQ(log["riepilogo"].size(), 4U);
}

}  // namespace
}  // namespace peer::testing
