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

const service::Catalog& service_catalog() {
  static const auto catalog = service::load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  return *catalog;
}

// A stream whose timers run when the test moves its own time on.
class FakeStream : public service::FeedStream {
 public:
  void push(const json& item) override {
    if (!closed_) items.push_back(service::agent_document::decode(item));
  }
  void end() override { close(); }
  void fail(tavix::ErrorCode, std::string message) override {
    failure = std::move(message);
    close();
  }
  void after(std::uint64_t delay_ms, std::function<void()> fire) override {
    if (!closed_) timers_.emplace(now_ + delay_ms, std::move(fire));
  }
  void on_close(std::function<void()> release) override { releases_.push_back(std::move(release)); }
  [[nodiscard]] bool closed() const override { return closed_; }

  void advance(std::uint64_t ms) {
    const std::uint64_t until = now_ + ms;
    while (!closed_ && !timers_.empty() && timers_.begin()->first <= until) {
      auto next = timers_.begin();
      now_ = next->first;
      auto fire = std::move(next->second);
      timers_.erase(next);
      fire();
    }
    now_ = until;
  }
  void close() {
    closed_ = true;
    timers_.clear();
    for (auto& r : releases_) r();
    releases_.clear();
  }
  [[nodiscard]] std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i["phase"].get<std::string>());
    return out;
  }

  std::vector<Value> items;
  std::string failure;

 private:
  bool closed_ = false;
  std::uint64_t now_ = 0;
  std::multimap<std::uint64_t, std::function<void()>> timers_;
  std::vector<std::function<void()>> releases_;
};

class RuntimeAutomation : public ::testing::Test {
 protected:
  RuntimeAutomation() {
    load_demo(context);
    areas::add_runtime_agents_handlers(handlers);
  }

  service::Outcome call(const std::string& path, const std::vector<json>& args,
                        const std::string& user = "admin") {
    const app::User u = *store::users::find(*context.db, user);
    service::CallContext c{*service_catalog().find("runtime_agents::" + path), args, u, context, 4194304};
    return handlers.dispatch(c);
  }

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

  std::shared_ptr<FakeStream> open(const std::string& path, const std::vector<json>& args) {
    const service::Outcome o = call(path, args);
    EXPECT_EQ(o.type, service::Outcome::Type::stream) << o.message;
    auto stream = std::make_shared<FakeStream>();
    if (o.feed) o.feed(stream);
    return stream;
  }

  json plant(std::uint32_t id) { return result("get_plant", {id}); }
  json project(std::uint32_t id) { return json::parse(plant(id)["configuration"].get<std::string>()); }

  app::Context context;
  service::Handlers handlers;
};

TEST_F(RuntimeAutomation, ListsTheAgentsAndReadsEachPlantsProject) {
  const json rows = result("list_agents", {});
  ASSERT_EQ(rows.size(), 8U);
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

TEST_F(RuntimeAutomation, SavesOnlyThePatchedPartsAtTheCurrentRevision) {
  const json before = project(1);
  const json bindings = json::array({{{"alias", "modbus"}, {"pluginId", "modbus"}, {"enabled", false}}});
  result("save_plant", {1, 1, json{{"plugins", bindings}}.dump()});
  const json after = project(1);
  EXPECT_EQ(after["plugins"], bindings);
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
  const Case cases[] = {
      {"not json", "Modifica dell'impianto non leggibile"},
      {"[]", "Modifica dell'impianto non leggibile"},
      {R"({"script":{"entry":"main.ts","files":[{"path":"a.ts"}]}})", "Modifica dell'impianto non leggibile"},
      {R"({"assignment":{"agentId":"1","enabled":true}})", "Modifica dell'impianto non leggibile"},
      {R"({"other":1})", "Modifica dell'impianto non leggibile"},
      {R"({"assignment":{"agentId":42,"enabled":true}})", "Agente 42 non trovato"},
      {R"({"assignment":{"agentId":null,"enabled":true}})", "Assegnare un agente all'impianto abilitato"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal("save_plant", {1, 1, c.patch}), c.message) << c.patch;
  EXPECT_EQ(plant(1)["revision"], 1);
  // A reader may not write a part it only sees.
  EXPECT_EQ(refusal("save_plant", {1, 1, R"({"plugins":[]})"}, "automazione_lettura"),
            "Operazione non consentita.");
}

TEST_F(RuntimeAutomation, PublishesTheCatalogWithItsConsoles) {
  const json releases = json::parse(result("catalog", {}).get<std::string>());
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

TEST_F(RuntimeAutomation, InstallsStepByStepAndFailsAnUnsignedArtifact) {
  auto stream = open("plugin_install", {0, 1, "modbus", true});
  stream->advance(10 * 250);
  const std::vector<std::string> expected = {"queued",      "downloading", "downloading", "downloading",
                                             "downloading", "downloading", "downloading", "downloading",
                                             "downloading", "verifying",   "installed"};
  EXPECT_EQ(stream->phases(), expected);
  EXPECT_EQ(stream->items[8]["received"], 3400000);
  EXPECT_TRUE(stream->closed());

  // Asking again without installing answers the installed item.
  auto query = open("plugin_install", {0, 1, "modbus", false});
  EXPECT_EQ(query->phases(), std::vector<std::string>{"installed"});

  auto failing = open("plugin_install", {0, 1, "firmware-legacy", true});
  failing->advance(10 * 250);
  EXPECT_EQ(failing->items.back()["phase"], "failed");
  EXPECT_EQ(failing->items.back()["detail"], "Firma dell'artefatto non valida");
}

TEST_F(RuntimeAutomation, ACancelledInstallationInstallsNothing) {
  auto stream = open("plugin_install", {0, 1, "modbus", true});
  stream->advance(3 * 250);
  stream->close();
  stream->advance(20 * 250);
  EXPECT_EQ(stream->phases().back(), "downloading");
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
  EXPECT_FALSE(caldaia);
  EXPECT_EQ(first["agents"][1]["projects"][0]["state"], "failed");

  result("save_plant", {2, 1, R"({"script":{"entry":"main.ts","files":[{"path":"main.ts","source":""}]}})"});
  stream->advance(250);
  ASSERT_EQ(stream->items.size(), 2U);
  EXPECT_EQ(stream->items[1]["configurationRevision"], revision + 1);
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

}  // namespace
}  // namespace peer::testing
