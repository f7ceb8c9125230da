/*
 * These tests cover agents, plant configurations, plugin installs, logs and the debug console of
 * the runtime_agents area, calling its handlers directly. Plain calls are dispatched and decoded
 * to JSON; streaming calls hand their feed a FakeStream, which collects what is pushed and fires
 * its timers only when the test says so. Two clocks are in play: the stream's own time decides
 * when a feed looks again, and the clock in the context decides what it then finds. A test that
 * expects news usually changes the store or the context clock first and then advances the stream
 * by 250 ms. Saves name the revision they are based on, so their order matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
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

// One load serves the tests of this process. The function is private to this source file through
// the unnamed namespace, so a twin of the same name elsewhere does not clash.
const service::Catalog& service_catalog() {
  static const auto catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  return *catalog;
}

// A stream whose timers run when the test moves its own time on.
class FakeStream : public service::FeedStream {
 public:
  // Typed records stay as they are; documents are decoded.
  void push(const json& item) override {
    // Once closed, the stream takes nothing more, so a test that closes it can check that later
    // work leaves no trace.
    if (closed_) return;
    // An encoded document is recognised by its "nodes" member. Whatever lacks one, such as the
    // output of logs, goes to records instead of items.
    if (!item.contains("nodes")) {
      records.push_back(item);
    } else {
      items.push_back(service::agent_document::decode(item));
    }
  }
  void end() override { close(); }
  void fail(tavix::ErrorCode, std::string message) override {
    // The message is stored before closing, so that release callbacks run by close() would already
    // find it.
    failure = std::move(message);
    close();
  }
  void after(std::uint64_t delay_ms, std::function<void()> fire) override {
    // The due time is absolute in the stream's own time. A closed stream arms nothing, so a feed
    // that re-arms itself comes to rest.
    if (!closed_) timers_.emplace(now_ + delay_ms, std::move(fire));
  }
  void on_close(std::function<void()> release) override { releases_.push_back(std::move(release)); }
  [[nodiscard]] bool closed() const override { return closed_; }

  // Runs the timers due within the given time in order of their due time, including those that a
  // fired timer arms on the way. A feed that re-arms every 250 ms therefore fires four times in
  // advance(1000): at 250, 500, 750 and 1000.
  void advance(std::uint64_t ms) {
    const std::uint64_t until = now_ + ms;
    while (!closed_ && !timers_.empty() && timers_.begin()->first <= until) {
      auto next = timers_.begin();
      // The time is set to the timer's due moment before it fires, so a delay asked for inside the
      // callback counts from there and not from the end of the whole advance.
      now_ = next->first;
      // The callback is moved out and its entry erased before it runs, because it may arm new
      // timers or close the stream, which clears the map it came from.
      auto fire = std::move(next->second);
      timers_.erase(next);
      fire();
    }
    // Time passes even when no timer was due, so that delays armed later count from the right
    // moment.
    now_ = until;
  }
  void close() {
    // The flag is set first, so a release callback that pushes or arms a timer has no effect. The
    // callbacks are dropped after running, and a second close() finds none to run again.
    closed_ = true;
    timers_.clear();
    for (auto& r : releases_) r();
    releases_.clear();
  }
  // For streams whose items all carry a phase, such as plugin_install; the result gives the course
  // of an installation at one look.
  [[nodiscard]] std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i["phase"].get<std::string>());
    return out;
  }

  std::vector<Value> items;
  std::vector<json> records;
  std::string failure;

 private:
  bool closed_ = false;
  std::uint64_t now_ = 0;
  // A multimap, since several timers may fall due at the same moment; those with equal times fire
  // in the order they were armed.
  std::multimap<std::uint64_t, std::function<void()>> timers_;
  std::vector<std::function<void()>> releases_;
};

class RuntimeAutomation : public ::testing::Test {
 protected:
  // Runs again for each test on a new fixture object, which is why the tests can count on the
  // revisions of the demo data, such as 1 for plant 1.
  RuntimeAutomation() {
    load_demo(context);
    areas::add_runtime_agents_handlers(handlers);
  }

  service::Outcome call(const std::string& path, const std::vector<json>& args,
                        const std::string& user = "admin") {
    // Looks the user up anew, with the flags stored at that moment; call_as keeps the user as the
    // test read it.
    return call_as(*store::users::find(*context.db, user), path, args);
  }

  // A call of a session that logged in as `user` was then.
  service::Outcome call_as(const app::User& user, const std::string& path, const std::vector<json>& args) {
    service::CallContext c{*service_catalog().find("runtime_agents::" + path), args, user, context, 4194304};
    return handlers.dispatch(c);
  }

  // Returns the JSON of the declared result type, so an optional field appears as an object with
  // "variant" and "value". On a refusal it records the failure and gives null, since the body is
  // then no result.
  json result(const std::string& path, const std::vector<json>& args, const std::string& user = "admin") {
    const service::Outcome o = call(path, args, user);
    EXPECT_EQ(o.type, service::Outcome::Type::value) << o.message;
    if (o.type != service::Outcome::Type::value) return nullptr;
    const auto r = flatweave::read_message(o.body, service_catalog().find("runtime_agents::" + path)->result);
    EXPECT_TRUE(r.ok) << r.error.message;
    return r.value;
  }

  std::string refusal(const std::string& path, const std::vector<json>& args,
                      const std::string& user = "admin") {
    const service::Outcome o = call(path, args, user);
    EXPECT_EQ(o.type, service::Outcome::Type::error);
    return o.message;
  }

  // Starts the feed as admin. What the feed pushes while starting is already in the stream on
  // return, so tests read the first item without advancing.
  std::shared_ptr<FakeStream> open(const std::string& path, const std::vector<json>& args) {
    const service::Outcome o = call(path, args);
    EXPECT_EQ(o.type, service::Outcome::Type::stream) << o.message;
    auto stream = std::make_shared<FakeStream>();
    // A refused call has no feed to start; the test then goes on with an empty stream after the
    // recorded failure.
    if (o.feed) o.feed(stream);
    return stream;
  }

  json plant(std::uint32_t id) { return result("get_plant", {id}); }
  // The configuration is JSON text inside the result and needs a parse of its own. Each call reads
  // the plant again, so a value taken before a save stays as it was for comparison.
  json project(std::uint32_t id) { return json::parse(plant(id)["configuration"].get<std::string>()); }

  app::Context context;
  service::Handlers handlers;
};

TEST_F(RuntimeAutomation, ListsTheAgentsAndReadsEachPlantsProject) {
  const json rows = result("list_agents", {});
  ASSERT_EQ(rows.size(), 10U);
  EXPECT_EQ(rows[0]["name"], "Agente Riempimento Linea 1");
  EXPECT_EQ(rows[6]["enabled"], false);

  const json linea1 = plant(1);
  EXPECT_EQ(linea1["agent_id"]["value"], 1);
  const json files = project(1)["files"];
  ASSERT_EQ(files.size(), 3U);
  EXPECT_EQ(files[2]["path"], "allarmi.js");
  EXPECT_EQ(project(1)["plugins"][0]["pluginId"], "contatori");

  // A plant with nothing stored has the empty project; an unknown one is refused.
  EXPECT_EQ(plant(3)["revision"], 0);
  EXPECT_EQ(project(3)["entry"], "main.ts");
  EXPECT_EQ(refusal("get_plant", {99}), "Impianto 99 non trovato");
}

// The arguments of save_plant are the plant, the revision the change is based on and a patch in
// JSON text. A part the patch does not mention stays as stored.
TEST_F(RuntimeAutomation, SavesOnlyThePatchedPartsAtTheCurrentRevision) {
  const json before = project(1);
  const json bindings = json::array({{{"alias", "modbus"}, {"pluginId", "modbus"}, {"enabled", false}}});
  result("save_plant", {1, 1, json{{"plugins", bindings}}.dump()});
  const json after = project(1);
  EXPECT_EQ(after["plugins"], bindings);
  // The patch had only plugins, so the script files must come through unchanged.
  EXPECT_EQ(after["files"], before["files"]);
  EXPECT_EQ(plant(1)["revision"], 2);

  // The same revision again is stale; nothing changes.
  EXPECT_EQ(refusal("save_plant", {1, 1, R"({"script":{"entry":"a.ts","files":[]}})"}),
            "La configurazione dell'impianto è cambiata: ricaricare prima di salvare");
  EXPECT_EQ(project(1)["entry"], "main.ts");
}

TEST_F(RuntimeAutomation, RefusesPatchesItCannotApply) {
  struct Case {
    const char* patch;
    const char* message;
  };
  // The first five cannot be read as a patch: broken JSON, an array, a file without its source, an
  // agent id given as text, an unknown part. The last two are well formed but ask for something
  // impossible, and their texts say what.
  const Case cases[] = {
      {"not json", "Modifica dell'impianto non leggibile"},
      {"[]", "Modifica dell'impianto non leggibile"},
      {R"({"script":{"entry":"main.ts","files":[{"path":"a.ts"}]}})", "Modifica dell'impianto non leggibile"},
      {R"({"assignment":{"agentId":"1","enabled":true}})", "Modifica dell'impianto non leggibile"},
      {R"({"other":1})", "Modifica dell'impianto non leggibile"},
      {R"({"assignment":{"agentId":42,"enabled":true}})", "Agente 42 non trovato"},
      {R"({"assignment":{"agentId":null,"enabled":true}})", "Assegnare un agente all'impianto abilitato"},
  };
  // All cases name revision 1, which stays the current one only because none of the patches is
  // applied.
  for (const Case& c : cases) EXPECT_EQ(refusal("save_plant", {1, 1, c.patch}), c.message) << c.patch;
  EXPECT_EQ(plant(1)["revision"], 1);
  // A reader may not write a part it only sees.
  EXPECT_EQ(refusal("save_plant", {1, 1, R"({"plugins":[]})"}, "automazione_lettura"),
            "Operazione non consentita.");
}

TEST_F(RuntimeAutomation, PublishesTheCatalogWithItsConsoles) {
  const json releases = json::parse(result("catalog", {}).get<std::string>());
  // Finds a release by id and full version, build suffix included, and gives null when there is
  // none.
  const auto find = [&](const std::string& id, const std::string& version) {
    for (const auto& r : releases)
      if (r["pluginId"] == id && r["version"] == version) return r;
    return json();
  };
  const json modbus = find("modbus", "2.0.0+build.5");
  ASSERT_EQ(modbus["consoles"].size(), 3U);
  EXPECT_EQ(modbus["consoles"][0]["id"], "serial-ports");
  EXPECT_EQ(find("contatori", "1.0.0")["definitions"].begin().key(), "contatori/index.d.ts");
}

// The last argument decides between installing and merely asking. An installation sends one item
// on opening and another at each step of 250 ms.
TEST_F(RuntimeAutomation, InstallsStepByStepAndFailsAnUnsignedArtifact) {
  auto stream = open("plugin_install", {0, 1, "modbus", true});
  stream->advance(10 * 250);
  // One item at opening and ten steps make eleven: queued, eight times downloading, verifying,
  // installed.
  const std::vector<std::string> expected = {"queued",      "downloading", "downloading", "downloading",
                                             "downloading", "downloading", "downloading", "downloading",
                                             "downloading", "verifying",   "installed"};
  EXPECT_EQ(stream->phases(), expected);
  // Index 8 is the last of the eight downloading items, so its count is the amount received when
  // the download ends.
  EXPECT_EQ(stream->items[8]["received"], 3400000);
  EXPECT_TRUE(stream->closed());

  // Asking again without installing answers the installed item.
  auto query = open("plugin_install", {0, 1, "modbus", false});
  EXPECT_EQ(query->phases(), std::vector<std::string>{"installed"});

  auto failing = open("plugin_install", {0, 1, "firmware-legacy", true});
  failing->advance(10 * 250);
  // The failure arrives as a last item with a phase and a detail, not as a failure of the stream
  // itself.
  EXPECT_EQ(failing->items.back()["phase"], "failed");
  EXPECT_EQ(failing->items.back()["detail"], "Firma dell'artefatto non valida");
}

// Closing in the middle of the download stands for a client that goes away. The stream then fires
// no more timers, however far its time moves.
TEST_F(RuntimeAutomation, ACancelledInstallationInstallsNothing) {
  auto stream = open("plugin_install", {0, 1, "modbus", true});
  stream->advance(3 * 250);
  stream->close();
  stream->advance(20 * 250);
  EXPECT_EQ(stream->phases().back(), "downloading");
  // The query finds no item at all, so an installation is recorded only once it is finished, not
  // while it is under way.
  EXPECT_TRUE(open("plugin_install", {0, 1, "modbus", false})->items.empty());
  // Without an agent there is nothing to install on.
  EXPECT_EQ(refusal("plugin_install", {0, 3, "modbus", true}), "Assegnare prima un Remote agent.");
}

TEST_F(RuntimeAutomation, ReportsPresenceAndANewRevisionAfterASave) {
  auto stream = open("presence", {});
  ASSERT_EQ(stream->items.size(), 1U);
  const Value first = stream->items[0];
  const std::uint64_t revision = first["configurationRevision"].get<std::uint64_t>();
  bool caldaia = false;
  for (const auto& a : first["agents"]) caldaia = caldaia || a["agentId"] == 8;
  // Agent 8 must be absent: the item lists the agents that are present, not all that are
  // registered.
  EXPECT_FALSE(caldaia);
  EXPECT_EQ(first["agents"][1]["projects"][0]["state"], "failed");

  result("save_plant", {2, 1, R"({"script":{"entry":"main.ts","files":[{"path":"main.ts","source":""}]}})"});
  // One interval is enough for the feed to look at the store again and notice the save.
  stream->advance(250);
  ASSERT_EQ(stream->items.size(), 2U);
  EXPECT_EQ(stream->items[1]["configurationRevision"], revision + 1);
  // The save replaces the failed project by a new one, which first has to be prepared; the state
  // is reached without moving the context clock.
  EXPECT_EQ(stream->items[1]["agents"][1]["projects"][0]["state"], "preparing");

  // The peer's clock moves on: the project runs.
  context.clock.set(static_cast<std::int64_t>(store::runtime_agents::kPreparingMs), std::nullopt);
  stream->advance(250);
  ASSERT_EQ(stream->items.size(), 3U);
  EXPECT_EQ(stream->items[2]["agents"][1]["projects"][0]["state"], "running");

  // A test takes an agent off line: the next item leaves it out.
  context.db->write(
      [&] { context.db->sql().exec("INSERT INTO agent_disconnections (agent_id) VALUES (1)"); });
  stream->advance(250);
  EXPECT_NE(stream->items.back()["agents"][0]["agentId"], 1);
}

// A string of n characters for a name or a command.
std::string repeated(std::size_t n, char ch = 'a') { return std::string(n, ch); }

// The JSON form of an optional value: none() for an absent one and some() for a present flag. A
// present false is therefore different from no value at all.
json none() { return {{"variant", "None"}}; }
json some(bool value) { return {{"variant", "Some"}, {"value", value}}; }

TEST_F(RuntimeAutomation, ReadsAnAgentWithItsCredentials) {
  const json agent = result("get_agent", {1});
  EXPECT_EQ(agent["name"], "Agente Riempimento Linea 1");
  EXPECT_EQ(agent["automatic_updates"], some(true));
  EXPECT_EQ(json::parse(agent["configuration"].get<std::string>())[0]["pluginId"], "mqtt");
  ASSERT_EQ(agent["credentials"].size(), 3U);
  int revoked = 0;
  for (const auto& k : agent["credentials"]) {
    // rfind with position 0 can match only at the very start, so this tests the prefix without
    // searching the rest of the text.
    EXPECT_EQ(k["fingerprint"].get<std::string>().rfind("SHA256:", 0), 0U);
    EXPECT_EQ(k["public_data"].get<std::string>().rfind("-----BEGIN PUBLIC KEY-----", 0), 0U);
    revoked += k["revoked"].get<bool>() ? 1 : 0;
  }
  EXPECT_EQ(revoked, 1);
  EXPECT_EQ(result("get_agent", {3})["automatic_updates"], none());
  EXPECT_EQ(refusal("get_agent", {99}), "Agente 99 non trovato");
}

// The arguments of save_agent are the automatic updates, the agent, the revision, the name, the
// enabled flag and the plugin bindings as JSON text. Two saves bring agent 1 from revision 1 to 3,
// and the refused ones that follow must leave it there.
TEST_F(RuntimeAutomation, SavesAnAgentAtItsRevisionAndTellsThePresenceStream) {
  auto presence = open("presence", {});
  const auto revision = presence->items.back()["configurationRevision"].get<std::uint64_t>();
  // "" keeps the bindings and None the automatic updates.
  result("save_agent", {none(), 1, 1, "Riempimento L1", true, ""}, "agenti_tecnico");
  const json saved = result("get_agent", {1});
  EXPECT_EQ(saved["name"], "Riempimento L1");
  EXPECT_EQ(saved["revision"], 2);
  EXPECT_EQ(saved["automatic_updates"], some(true));
  EXPECT_EQ(json::parse(saved["configuration"].get<std::string>())[0]["pluginId"], "mqtt");
  presence->advance(250);
  EXPECT_EQ(presence->items.back()["configurationRevision"], revision + 1);

  // Here both optional parts are given: "[]" removes the bindings, whereas "" left them as they
  // were, and some(false) replaces the stored true.
  result("save_agent", {some(false), 1, 2, "Riempimento L1", false, "[]"});
  const json again = result("get_agent", {1});
  EXPECT_EQ(again["automatic_updates"], some(false));
  EXPECT_EQ(again["configuration"], "[]");
  EXPECT_EQ(again["enabled"], false);

  struct Case {
    json updates;
    std::uint64_t revision;
    std::string name;
    std::string bindings;
    const char* user;
    std::string message;
  };
  // Only the first case names an old revision; the others use the current 3, so their own fault is
  // what refuses them. The last two run as a user who could save the name above, so it is the
  // added part, the updates or the bindings, that needs a further flag.
  const Case cases[] = {
      {none(), 2, "Nuovo", "", "admin", "L'agente è stato modificato da un altro utente: ricaricare"},
      {none(), 3, "  ", "", "admin", "Il nome non può essere vuoto"},
      {none(), 3, repeated(129), "", "admin", "Il nome non può superare 128 caratteri"},
      {none(), 3, "Nuovo", "{not json", "admin", "La configurazione dei plugin dell'agente non è leggibile"},
      {none(), 3, "Nuovo", "[1]", "admin", "La configurazione dei plugin dell'agente non è leggibile"},
      {some(true), 3, "Riempimento L1", "", "agenti_tecnico",
       "Operazione non consentita: manca il permesso runtime_agents.UPDATE_MANAGE"},
      {none(), 3, "Riempimento L1", R"([{"alias":"x"}])", "agenti_tecnico",
       "Operazione non consentita: manca il permesso runtime_agents.PLUGINS_MANAGE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(refusal("save_agent", {c.updates, 1, c.revision, c.name, false, c.bindings}, c.user), c.message)
        << c.name << " " << c.bindings;
  EXPECT_EQ(result("get_agent", {1})["revision"], 3);
  // 128 characters, some of two bytes, are a name.
  std::string long_name;
  // In UTF-8 the pair takes three bytes for two characters, so 64 of them make 128 characters in
  // 192 bytes. The name passes because the limit counts characters.
  for (int i = 0; i < 64; ++i) long_name += "àb";
  // Revision 3 is still accepted, as none of the refused saves has raised it.
  result("save_agent", {none(), 1, 3, long_name, true, ""});
  EXPECT_EQ(result("get_agent", {1})["name"], long_name);
}

// The flags a part of a change needs are read as the store holds them at the call: one taken away while
// the session goes on (it logged in holding every flag) refuses the part, and nothing changes.
TEST_F(RuntimeAutomation, APartsFlagTakenAwayDuringTheSessionRefusesThePart) {
  struct Case {
    const char* path;
    std::vector<json> args;
    const char* kept;  // the flag the store leaves, enough for the endpoint but not for the part
    const char* missing;
  };
  // The kept flag lets the call reach the handler, so the refusal names the flag of the part and
  // not that of the endpoint.
  const std::vector<Case> cases = {
      {"save_plant",
       {1, 1, R"({"script":{"entry":"a.ts","files":[]}})"},
       "impianti.AUTOMAZIONE_MANAGE",
       "impianti.SCRIPT_MANAGE"},
      {"plugin_install", {0, 1, "modbus", true}, "impianti.PLUGIN_VIEW", "impianti.PLUGIN_MANAGE"},
      {"save_agent",
       {none(), 1, 1, "Nuovo nome", true, ""},
       "runtime_agents.UPDATE_MANAGE",
       "runtime_agents.MANAGE"},
      {"logs", {1, 0, 0}, "runtime_agents.LOG_VIEW", "impianti.SCRIPT_LOG_VIEW"},
  };
  // Copied while the user still holds all flags. Passing this copy with call_as stands for a
  // session whose login is older than the change in the store.
  const app::User session = *store::users::find(*context.db, "admin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    set_stored_flags(context, session.id, {c.kept});
    const service::Outcome o = call_as(session, c.path, c.args);
    EXPECT_EQ(o.type, service::Outcome::Type::error);
    EXPECT_EQ(o.message, std::string("Operazione non consentita: manca il permesso ") + c.missing);
  }
  // The checks below look admin up again and would themselves be refused with the reduced flags,
  // so these are restored first.
  set_stored_flags(context, session.id, {"*"});
  EXPECT_EQ(plant(1)["revision"], 1);
  EXPECT_EQ(result("get_agent", {1})["revision"], 1);
  EXPECT_TRUE(open("plugin_install", {0, 1, "modbus", false})->items.empty());
}

TEST_F(RuntimeAutomation, DeletesAnAgentAndUnassignsItsPlants) {
  // Revision 7 is not the current one, so a delete is guarded against changes by others in the
  // same way as a save.
  EXPECT_EQ(refusal("delete_agent", {1, 7}), "L'agente è stato modificato da un altro utente: ricaricare");
  EXPECT_EQ(refusal("delete_agent", {1, 1}, "agenti_tecnico"), "Operazione non consentita.");
  result("delete_agent", {1, 1});
  EXPECT_EQ(refusal("get_agent", {1}), "Agente 1 non trovato");
  const json linea1 = plant(1);
  EXPECT_EQ(linea1["agent_id"], none());
  EXPECT_EQ(linea1["enabled"], false);
  // Deleting the agent counts as a change of the plant: its revision rises, and a save still based
  // on revision 1 is refused as stale.
  EXPECT_EQ(linea1["revision"], 2);
  // The agent can no longer be read through a call, so the table itself must show that its
  // credentials went with it.
  SQLite::Statement left(context.db->sql(), "SELECT COUNT(*) FROM agent_credentials WHERE agent_id = 1");
  left.executeStep();
  EXPECT_EQ(left.getColumn(0).getInt(), 0);
}

// The arguments of critical_logs are a device or "" for all, an id to continue below or 0 for the
// newest page, and whether to leave out acknowledged events. A page holds up to 20 rows.
TEST_F(RuntimeAutomation, PagesTheCriticalEventsNewestFirst) {
  auto stream = open("critical_logs", {"", 0, false});
  ASSERT_EQ(stream->items.size(), 1U);
  const Value first = stream->items[0];
  ASSERT_EQ(first["rows"].size(), 20U);
  EXPECT_TRUE(first["hasMore"].get<bool>());
  std::int64_t unread = 0;
  for (const auto& c : first["counts"]) unread += c["count"].get<std::int64_t>();
  // The counts add up to the unread events altogether, so the sum of 23 may exceed the 20 rows of
  // the page.
  EXPECT_EQ(unread, 23);
  EXPECT_EQ(first["counts"].size(), 6U);
  const auto newest = first["rows"][0]["id"].get<std::uint64_t>();
  EXPECT_EQ(newest, 180U);
  EXPECT_TRUE(first["rows"][0]["acknowledgedMs"].is_null());

  // Older pages follow the last id; the last one has no more.
  auto older = open("critical_logs", {"", 21, false});
  EXPECT_EQ(older->items[0]["rows"][0]["id"], 20);
  EXPECT_FALSE(older->items[0]["hasMore"].get<bool>());
  auto unread_only = open("critical_logs", {"", 0, true});
  EXPECT_EQ(unread_only->items[0]["rows"].size(), 20U);
  // The first unread page takes 20 of the 23 events, ids 180 down to 161; continuing below 161
  // gives the remaining three.
  EXPECT_EQ(open("critical_logs", {"", 161, true})->items[0]["rows"].size(), 3U);
  const std::string device = "6f1c2a01-4b7e-4c1a-9d3e-0a5b8c7d0001";
  auto one = open("critical_logs", {device, 0, false});
  for (const auto& row : one->items[0]["rows"]) EXPECT_EQ(row["agentName"], "Agente Riempimento Linea 1");
  EXPECT_EQ(one->items[0]["counts"].size(), 1U);

  // An acknowledgement sends a fresh page; acknowledging again keeps the first time.
  context.clock.set(0, 1'800'000'000'000);
  result("acknowledge_critical_log", {newest});
  stream->advance(250);
  ASSERT_EQ(stream->items.size(), 2U);
  EXPECT_EQ(stream->items[1]["rows"][0]["acknowledgedMs"], 1'800'000'000'000);
  context.clock.set(0, 1'800'000'100'000);
  result("acknowledge_critical_log", {newest});
  stream->advance(250);
  // The second acknowledgement came 100 seconds later but changed nothing, so no new page is sent.
  EXPECT_EQ(stream->items.size(), 2U);
  EXPECT_EQ(refusal("acknowledge_critical_log", {999}), "Evento 999 non trovato");
  EXPECT_EQ(refusal("acknowledge_critical_log", {179}, "agenti_tecnico"), "Operazione non consentita.");
}

// The arguments of logs are a plant, an agent and a cursor; exactly one of the first two must be
// given, the other being 0. The output follows from the context clock at 20 records a second,
// which makes the counts below exact.
TEST_F(RuntimeAutomation, StreamsAPlantsOutputFromItsCursorWithoutLosingALine) {
  const std::int64_t start = 1'800'000'000'000;
  context.clock.set(0, start);
  auto stream = open("logs", {1, 0, 0});
  ASSERT_EQ(stream->records.size(), 1U);
  const json snapshot = stream->records[0];
  // An hour of records at 20 a second: the newest 500 and the rest counted as dropped.
  EXPECT_EQ(snapshot["entries"].size(), 500U);
  // 3,600 seconds at 20 records make 72,000. The newest 500 are sent and the other 71,500 only
  // counted.
  EXPECT_EQ(snapshot["dropped"], 72'000 - 500);
  EXPECT_EQ(snapshot["retain_since_ms"], start - 3'600'000);
  const auto cursor = snapshot["cursor"].get<std::uint64_t>();
  // The cursor is the sequence of the last entry sent, so what comes next starts at cursor + 1.
  EXPECT_EQ(snapshot["entries"][499]["sequence"], cursor);
  EXPECT_EQ(snapshot["entries"][499]["record"]["timestamp_ms"], start);

  // A second later, ten lines more; reopened from the cursor, the next ones and no repeat.
  context.clock.set(0, start + 1'000);
  stream->advance(250);
  ASSERT_EQ(stream->records.size(), 2U);
  // One second at 20 a second gives 20 entries, without a gap or a repeat after the snapshot.
  EXPECT_EQ(stream->records[1]["entries"].size(), 20U);
  EXPECT_EQ(stream->records[1]["entries"][0]["sequence"], cursor + 1);
  // The number still stands for what the opening skipped; records sent later do not change it.
  EXPECT_EQ(stream->records[1]["dropped"], 72'000 - 500);
  const auto after = stream->records[1]["cursor"].get<std::uint64_t>();
  context.clock.set(0, start + 3'000);
  auto reopened = open("logs", {1, 0, after});
  EXPECT_EQ(reopened->records[0]["entries"][0]["sequence"], after + 1);
  // The cursor was taken at one second and the clock now stands at three, so two seconds of
  // records, 40 entries, are due. Nothing was skipped, hence 0 dropped.
  EXPECT_EQ(reopened->records[0]["entries"].size(), 40U);
  EXPECT_EQ(reopened->records[0]["dropped"], 0);

  // The stream ends after a minute.
  context.clock.set(0, start + 61'000);
  stream->advance(250);
  // The stream's own time has moved only 500 ms, so the minute is measured on the context clock,
  // which is 61 seconds past the opening.
  EXPECT_TRUE(stream->closed());
  EXPECT_EQ(refusal("logs", {1, 1, 0}), "Indicare un impianto o un agente");
  EXPECT_EQ(refusal("logs", {0, 1, 0}, "automazione_lettura"), "Operazione non consentita.");
}

// The second argument of debug_request selects what is done: 1 runs the text as a command, 2
// fetches output and 3 closes the session. An expression that fails is still an answered call,
// with failed set to 1; a refusal is kept for a session or a command that cannot be used.
TEST_F(RuntimeAutomation, RunsConsoleCommandsOnThePlantsAgent) {
  context.clock.set(0, 1'800'000'000'000);
  EXPECT_EQ(refusal("debug_open", {3}), "Nessun agente collegato all'impianto 3");
  const std::string session = result("debug_open", {1}).get<std::string>();
  const json counter = result("debug_request", {session, 1, R"(contatore("R1"))"});
  EXPECT_EQ(counter["failed"], 0);
  EXPECT_EQ(counter["text"], "12840");
  EXPECT_EQ(counter["output"]["records"][0]["source"], "console");
  EXPECT_EQ(counter["output"]["records"][0]["severity"], 0);
  EXPECT_EQ(json::parse(result("debug_request", {session, 1, "stato()"})["text"].get<std::string>())["pezzi"],
            12840);
  const json unknown = result("debug_request", {session, 1, "x"});
  EXPECT_EQ(unknown["failed"], 1);
  EXPECT_EQ(unknown["text"], "ReferenceError: x is not defined");
  EXPECT_FALSE(result("debug_request", {session, 2, ""})["output"]["records"].empty());

  // 64 KiB is the limit of a command, counted in bytes.
  EXPECT_EQ(refusal("debug_request", {session, 1, repeated(65'537)}),
            "Il comando supera il limite di 64 KiB.");
  // Exactly 65,536 bytes is still accepted. The command then runs and fails like any unknown name,
  // which shows that it got past the limit.
  EXPECT_EQ(result("debug_request", {session, 1, repeated(65'536)})["failed"], 1);

  // Another user's session, a closed one and one idle for a minute are all gone.
  EXPECT_EQ(refusal("debug_request", {session, 2, ""}, "agenti_tecnico"), "Sessione console scaduta");
  // Closes the session, after which it gets the same refusal as one that expired or belongs to
  // somebody else.
  result("debug_request", {session, 3, ""});
  EXPECT_EQ(refusal("debug_request", {session, 2, ""}), "Sessione console scaduta");
  const std::string idle = result("debug_open", {1}).get<std::string>();
  // One millisecond more than a minute after this session was opened, with no request in between.
  context.clock.set(0, 1'800'000'060'001);
  EXPECT_EQ(refusal("debug_request", {idle, 2, ""}), "Sessione console scaduta");
}

TEST_F(RuntimeAutomation, ReportsTheAgentsRuntimeDownloads) {
  // Opens a new stream each time and returns a copy of the list, since the stream and its items
  // are gone when the lambda ends. A stream without a first item makes at() throw, which fails the
  // test cleanly.
  const auto runtime = [&](std::uint32_t agent) {
    auto stream = open("plugin_downloads", {agent, 0});
    return stream->items.at(0)["downloads"];
  };
  EXPECT_EQ(runtime(1)[0]["phase"], "downloading");
  EXPECT_EQ(runtime(1)[0]["package"]["id"], "vantrel-agent 3.4.1");
  EXPECT_EQ(runtime(2)[0]["phase"], "failed");
  EXPECT_EQ(runtime(2)[0]["detail"],
            "Aggiornamento del runtime a 3.4.1 non riuscito: spazio su disco insufficiente");
  EXPECT_TRUE(runtime(3).empty());
}

}  // namespace
}  // namespace peer::testing
