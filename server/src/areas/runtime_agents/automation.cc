/*
 * Serves plant automation: the agents to choose from, a plant's configuration, the plug-in
 * catalogue, and live streams for presence and downloads. Plain calls answer once from the store
 * or the data set. Presence and current downloads go through poll(), which pushes a value only
 * when it differs from the last. An installation is instead a fixed timetable of progress messages
 * that ends by marking the plug-in installed in the store, after the handler has checked
 * permission, agent and catalogue.
 */
#include "areas/runtime_agents/automation.h"

#include <memory>
#include <string>
#include <utility>

#include "app/log.h"
#include "areas/runtime_agents/arguments.h"
#include "service/agent_document.h"
#include "store/runtime_agents.h"

namespace peer::areas {

namespace {

using runtime_agents::answer;
using runtime_agents::refused;
using runtime_agents::text;
using runtime_agents::u32;
using runtime_agents::u64;
using service::CallContext;
using service::FeedStream;
using service::json;
using service::Outcome;
using service::agent_document::Value;
namespace agents = store::runtime_agents;

// How often the live streams look at the store for a change to report.
constexpr std::uint64_t kPollMs = 250;
// An installation's download: this many steps of this many ms, up to this many bytes.
constexpr int kDownloadSteps = 8;
// run_download multiplies this by the step number, so all its timers are set at the start and not
// one from another.
constexpr std::uint64_t kStepMs = 250;
constexpr std::uint64_t kArtifactBytes = 3'400'000;

// Short rows for choosing an agent; configuration and credentials are left to get_agent.
Outcome list_agents(CallContext& c) {
  json rows = json::array();
  for (const auto& a : agents::agents(*c.app.db))
    rows.push_back({{"revision", a.revision},
                    {"id", a.id},
                    {"name", a.name},
                    {"identifier", a.identifier},
                    {"enabled", a.enabled}});
  return Outcome::value(c.endpoint, rows);
}

Outcome get_plant(CallContext& c) {
  return answer([&] {
    const auto p = agents::plant_configuration(*c.app.db, u32(c.arguments.at(0)));
    // A plant may have no agent assigned, so the id travels as Some or None and not as 0.
    const json agent =
        p.agent_id ? json{{"variant", "Some"}, {"value", *p.agent_id}} : json{{"variant", "None"}};
    return Outcome::value(c.endpoint, {{"revision", p.revision},
                                       {"plant_id", p.plant_id},
                                       {"agent_id", agent},
                                       {"configuration", p.configuration},
                                       {"enabled", p.enabled}});
  });
}

// Each part of a patch needs the flag that lets the user edit it.
std::string missing_part_flag(const app::User& user, const std::string& patch) {
  // Parsing without exceptions: malformed text gives a discarded value, which is not an object. No
  // part can then be named, so no flag is asked for and the text goes to the store as it came.
  const json parsed = json::parse(patch, nullptr, false);
  if (!parsed.is_object()) return "";
  // True when the user holds none of the listed flags, which are alternatives to each other.
  const auto lacks = [&](std::vector<std::string> flags) {
    return !service::allowed(user, service::Permission{std::move(flags)});
  };
  // A part counts as edited when its key is present, whether or not its value differs from what is
  // stored. A patch with "script" and "plugins" from a user holding only SCRIPT_MANAGE passes the
  // script test and comes back with PLUGIN_MANAGE.
  if (parsed.contains("assignment") && lacks({"impianti.AUTOMAZIONE_MANAGE"}))
    return "impianti.AUTOMAZIONE_MANAGE";
  if (parsed.contains("script") && lacks({"impianti.SCRIPT_MANAGE"})) return "impianti.SCRIPT_MANAGE";
  // Either flag will do, but the refusal names just the first.
  if (parsed.contains("plugins") && lacks({"impianti.PLUGIN_MANAGE", "impianti.PLUGIN_CONFIGURATION_MANAGE"}))
    return "impianti.PLUGIN_MANAGE";
  return "";
}

Outcome save_plant(CallContext& c) {
  const std::uint32_t plant = u32(c.arguments.at(0));
  const std::string patch = text(c.arguments.at(2));
  // Runs before the store is touched, so a patch with one forbidden part is refused whole and its
  // permitted parts are not saved either.
  if (const std::string flag = missing_part_flag(service::current_user(c), patch); !flag.empty())
    return refused("Operazione non consentita: manca il permesso " + flag);
  return answer([&] {
    // The caller's revision goes to the store along with the patch; a refusal there skips the log
    // line and reaches the client through answer().
    agents::save_plant(*c.app.db, plant, u64(c.arguments.at(1)), patch, c.app.now_ms());
    app::log_line("plant " + std::to_string(plant) + " automation saved by user=" + c.user.username);
    return Outcome::value(c.endpoint, nullptr);
  });
}

// The data set's releases, each with its consoles' descriptors in place of their ids.
json catalog_releases(const json& data) {
  // Builds an index from console id to descriptor first, so each release below needs only lookups.
  // Entries without a string id are skipped, and if an id occurs twice the later descriptor wins.
  json descriptors = json::object();
  if (const auto consoles = data.find("runtime_agent_consoles");
      consoles != data.end() && consoles->is_object())
    if (const auto list = consoles->find("descriptors"); list != consoles->end() && list->is_array())
      for (const auto& d : *list)
        if (d.is_object() && d.contains("id") && d["id"].is_string())
          descriptors[d["id"].get<std::string>()] = d;
  json releases = json::array();
  const auto catalog = data.find("runtime_agent_catalog");
  // Without a catalogue the answer is an empty list and not an error.
  if (catalog == data.end() || !catalog->is_array()) return releases;
  // Taken by value because the consoles are replaced below, and the data set itself must stay as
  // it is.
  for (json release : *catalog) {
    if (release.contains("consoles") && release["consoles"].is_array()) {
      json resolved = json::array();
      // Keeps the release's own order and drops ids with no descriptor: consoles ["a", "b"] with
      // only "a" described become a list holding the descriptor of "a" alone.
      for (const auto& id : release["consoles"])
        if (id.is_string() && descriptors.contains(id.get<std::string>()))
          resolved.push_back(descriptors[id.get<std::string>()]);
      release["consoles"] = std::move(resolved);
    }
    releases.push_back(std::move(release));
  }
  return releases;
}

Outcome catalog(CallContext& c) {
  // The releases are sent as one string of JSON text, so the client has to parse it.
  return Outcome::value(c.endpoint, catalog_releases(std::as_const(*c.app.data).document()).dump());
}

// plugin_install asks this of the same list that catalog sends, so a plug-in can be installed only
// if the catalogue offers it.
bool has_release(const json& releases, const std::string& plugin_id) {
  for (const auto& r : releases)
    if (r.value("pluginId", std::string()) == plugin_id) return true;
  return false;
}

// Pushes `make()` now and then every kPollMs whenever it differs from what was pushed last.
void poll(const std::shared_ptr<FeedStream>& stream, std::function<Value()> make) {
  // Holds what must last between ticks: the source of values and the last text pushed. It belongs
  // to whichever tick is waiting and is freed when the chain ends.
  struct Poller {
    std::function<Value()> make;
    std::string last;
    void tick(const std::shared_ptr<FeedStream>& stream, const std::shared_ptr<Poller>& self) {
      // Checked before make(), so a closed stream costs no further store reads and schedules no
      // new tick.
      if (stream->closed()) return;
      const Value value = make();
      // The last text starts empty and no JSON dump is empty, so the first tick always pushes and
      // a new client sees the current state without waiting for a change.
      if (const std::string dumped = value.dump(); dumped != last) {
        last = dumped;
        stream->push(service::agent_document::encode(value));
      }
      // A weak pointer, so the waiting tick does not keep the stream alive; if the stream is gone
      // when the time comes, nothing runs and the poller goes with it.
      std::weak_ptr<FeedStream> weak = stream;
      stream->after(kPollMs, [weak, self] {
        if (const auto s = weak.lock()) self->tick(s, self);
      });
    }
  };
  const auto poller = std::make_shared<Poller>(Poller{std::move(make), {}});
  // The first tick runs directly and not after a delay; it also starts the chain.
  poller->tick(stream, poller);
}

Outcome presence(CallContext& c) {
  app::Context* app = &c.app;
  return Outcome::stream(c.endpoint, nullptr, [app](const std::shared_ptr<FeedStream>& stream) {
    // Captures the app pointer and not the CallContext, since make() runs long after the call has
    // returned.
    poll(stream, [app] { return agents::presence(*app->db, app->now_ms()); });
  });
}

// The agents' own runtime: the first fetches its next release round and round, the second failed.
constexpr const char* kRuntimeRelease = "vantrel-agent 3.4.1";
constexpr std::uint64_t kRuntimeBytes = 48'000'000;

// Computes progress from the clock alone and stores nothing, so every open stream sees the same
// figures at the same moment.
Value runtime_downloads(std::uint32_t agent_id, std::int64_t now_ms) {
  const auto item = [](std::uint64_t received, const char* phase, const char* detail) {
    return Value{{"jobId", std::string("runtime@") + kRuntimeRelease},
                 {"package", {{"kind", "runtime"}, {"id", kRuntimeRelease}}},
                 {"sha256", "5e1f0c2d"},
                 {"received", received},
                 {"bytes", kRuntimeBytes},
                 {"phase", phase},
                 {"detail", detail}};
  };
  Value list = Value::array();
  if (agent_id == 1) {
    // Counts quarter seconds modulo 100, so a round lasts 25 seconds and then starts again from 0.
    // It uses the poll interval so that the figure moves about once a tick.
    const auto step = static_cast<std::uint64_t>(now_ms / static_cast<std::int64_t>(kPollMs)) % 100;
    // Multiplies before dividing, because step / 100 would be 0 in integers. At step 40 this gives
    // 48,000,000 * 40 / 100 = 19,200,000 bytes.
    list.push_back(item(kRuntimeBytes * step / 100, "downloading", ""));
  } else if (agent_id == 2) {
    // Stopped for good at a third, 16,000,000 bytes. The value never changes, so poll() does not
    // send it again.
    list.push_back(item(kRuntimeBytes / 3, "failed",
                        "Aggiornamento del runtime a 3.4.1 non riuscito: spazio su disco insufficiente"));
  }
  return list;
}

// Installations are possible while the target's agent is enabled and on line; the agent reports no
// download of its own accord.
Outcome plugin_downloads(CallContext& c) {
  // The ids are copied into the stream's callback, which looks up the target afresh on each tick.
  // A plant given another agent, or an agent going off line, therefore shows without reopening the
  // stream.
  app::Context* app = &c.app;
  const std::uint32_t agent_id = u32(c.arguments.at(0));
  const std::uint32_t plant_id = u32(c.arguments.at(1));
  return Outcome::stream(c.endpoint, nullptr,
                         [app, agent_id, plant_id](const std::shared_ptr<FeedStream>& stream) {
                           poll(stream, [app, agent_id, plant_id] {
                             bool connected = false;
                             Value downloads = Value::array();
                             // A refusal is taken as "not connected, no downloads" for this tick.
                             // Caught here, it does not break the polling chain, and a later tick
                             // can find the agent again.
                             try {
                               const auto agent = agents::target_agent(*app->db, agent_id, plant_id);
                               connected = agent && agent->enabled && agent->online;
                               // Asked for whenever there is an agent, even one disabled or off
                               // line, so its downloads stay listed while connected is false.
                               if (agent) downloads = runtime_downloads(agent->id, app->now_ms());
                             } catch (const store::Refusal&) {
                             }
                             return Value{{"connected", connected}, {"downloads", std::move(downloads)}};
                           });
                         });
}

// One progress message for a plug-in, with the same keys as the items of runtime_downloads.
// Messages of one installation share the job id, which is how the client can tell them from
// others.
Value download(const std::string& job, const std::string& plugin_id, std::uint64_t received,
               const char* phase, const std::string& detail = "") {
  return {{"jobId", job},
          {"package", {{"kind", "plugin"}, {"id", plugin_id}}},
          {"sha256", ""},
          {"received", received},
          {"bytes", kArtifactBytes},
          {"phase", phase},
          {"detail", detail}};
}

// The download of one installation, step by step on the peer's clock; a cancel closes the stream and
// with it every step still to come, so nothing is installed.
void run_download(const std::shared_ptr<FeedStream>& stream, app::Context* app, std::uint32_t agent_id,
                  const std::string& plugin_id, const std::string& job) {
  // Sent at once, so the client has the job before the first timer fires.
  stream->push(service::agent_document::encode(download(job, plugin_id, 0, "queued")));
  for (int step = 1; step <= kDownloadSteps; ++step) {
    // Each step adds 3,400,000 / 8 = 425,000 bytes, so step 3 reports 1,275,000 and step 8 the
    // full size.
    const std::uint64_t received = kArtifactBytes * static_cast<std::uint64_t>(step) / kDownloadSteps;
    std::weak_ptr<FeedStream> weak = stream;
    // The delays count from now: 250 ms for the first step, 2,000 ms for the eighth. Everything
    // the message needs is copied, because this function has returned by then.
    stream->after(kStepMs * static_cast<std::uint64_t>(step), [weak, job, plugin_id, received] {
      if (const auto s = weak.lock())
        s->push(service::agent_document::encode(download(job, plugin_id, received, "downloading")));
    });
  }
  std::weak_ptr<FeedStream> weak = stream;
  // One step after the last download message, at 2,250 ms.
  stream->after(kStepMs * (kDownloadSteps + 1), [weak, job, plugin_id] {
    if (const auto s = weak.lock())
      s->push(service::agent_document::encode(download(job, plugin_id, kArtifactBytes, "verifying")));
  });
  // The last timer, at 2,500 ms, and the only one that changes the store. It uses the app by plain
  // pointer, so the app must outlive the stream's timers.
  stream->after(kStepMs * (kDownloadSteps + 2), [weak, app, agent_id, job, plugin_id] {
    const auto s = weak.lock();
    // Closed is tested here as well as gone, because a stream can still exist after a cancel and
    // the installation must not then be recorded.
    if (!s || s->closed()) return;
    // This one id always ends in failure and is never marked installed.
    if (plugin_id == "firmware-legacy") {
      s->push(service::agent_document::encode(
          download(job, plugin_id, kArtifactBytes, "failed", "Firma dell'artefatto non valida")));
    } else {
      // Recorded before the client is told, so whoever reacts to "installed" by asking again finds
      // it in the store.
      agents::mark_plugin_installed(*app->db, agent_id, plugin_id);
      app::log_line("plug-in " + plugin_id + " installed on agent " + std::to_string(agent_id));
      s->push(service::agent_document::encode(download(job, plugin_id, kArtifactBytes, "installed")));
    }
    // Both outcomes end the stream; "installed" or "failed" is the last message.
    s->end();
  });
}

// Works in two ways. With the fourth argument true it installs and streams the progress; otherwise
// it only reports whether the plug-in is already there. The agent, on-line and catalogue checks
// apply to both.
Outcome plugin_install(CallContext& c) {
  const std::uint32_t agent_id = u32(c.arguments.at(0));
  const std::uint32_t plant_id = u32(c.arguments.at(1));
  const std::string plugin_id = text(c.arguments.at(2));
  const bool install = c.arguments.at(3).is_boolean() && c.arguments.at(3).get<bool>();
  // An agent id means the call comes through the agent and needs the agents' flag; 0 means it goes
  // by plant and needs the plants' flag.
  const std::vector<std::string> manage = agent_id != 0
                                              ? std::vector<std::string>{"runtime_agents.PLUGINS_MANAGE"}
                                              : std::vector<std::string>{"impianti.PLUGIN_MANAGE"};
  // Only installing needs the manage flag, as the endpoint also admits users who may just view.
  if (install && !service::allowed(service::current_user(c), service::Permission{manage}))
    return refused("Operazione non consentita: manca il permesso " + manage.front());
  return answer([&] {
    const auto agent = agents::target_agent(*c.app.db, agent_id, plant_id);
    // Tested before the next line reads the agent's fields; there is no target when none is
    // assigned.
    if (!agent) return refused("Assegnare prima un Remote agent.");
    if (!agent->enabled || !agent->online) return refused(agent->name + " non è collegato");
    if (!has_release(catalog_releases(std::as_const(*c.app.data).document()), plugin_id))
      return refused("Plugin " + plugin_id + " non trovato");
    // Read now and carried into the stream as a plain value, so the report reflects the moment of
    // the call.
    const bool installed = agents::plugin_installed(*c.app.db, agent->id, plugin_id);
    app::Context* app = &c.app;
    const std::uint32_t target = agent->id;
    // The time makes a repeated installation a new job: plug-in "demo" on agent 3 at 1000 ms gives
    // "demo@3:1000".
    const std::string job = plugin_id + "@" + std::to_string(target) + ":" + std::to_string(app->now_ms());
    return Outcome::stream(
        c.endpoint, nullptr,
        [app, target, plugin_id, install, installed, job](const std::shared_ptr<FeedStream>& stream) {
          // Sends a single "installed" message or none at all, then ends; an empty stream means
          // not installed.
          if (!install) {
            if (installed)
              stream->push(
                  service::agent_document::encode(download(job, plugin_id, kArtifactBytes, "installed")));
            stream->end();
            return;
          }
          run_download(stream, app, target, plugin_id, job);
        });
  });
}

// The automation flags of the plants' screens, any of which shows a plant's automation.
const std::vector<std::string> kAutomationFlags = {"impianti.SCRIPT_LOG_VIEW",
                                                   "impianti.SCRIPT_CONSOLE_USE",
                                                   "impianti.AUTOMAZIONE_VIEW",
                                                   "impianti.AUTOMAZIONE_MANAGE",
                                                   "impianti.SCRIPT_VIEW",
                                                   "impianti.SCRIPT_MANAGE",
                                                   "impianti.PLUGIN_VIEW",
                                                   "impianti.PLUGIN_MANAGE",
                                                   "impianti.PLUGIN_CONFIGURATION_VIEW",
                                                   "impianti.PLUGIN_CONFIGURATION_MANAGE"};

// Takes the first list by value, so the caller's list stays unchanged and can be extended again
// for another endpoint.
std::vector<std::string> with(std::vector<std::string> flags, const std::vector<std::string>& more) {
  flags.insert(flags.end(), more.begin(), more.end());
  return flags;
}

}  // namespace

// Each list names alternative flags. Those of save_plant match the ones missing_part_flag tests,
// so a new part of the patch needs its flag in both.
void add_automation_handlers(service::Handlers& handlers) {
  const std::vector<std::string> agent_flags = {"runtime_agents.VIEW",
                                                "runtime_agents.MANAGE",
                                                "runtime_agents.STATUS",
                                                "runtime_agents.PLUGINS_VIEW",
                                                "runtime_agents.PLUGINS_MANAGE",
                                                "runtime_agents.CONFIGURATION_VIEW",
                                                "runtime_agents.CONFIGURATION_MANAGE"};
  handlers.add("runtime_agents::list_agents", list_agents,
               {with(agent_flags, {"impianti.AUTOMAZIONE_VIEW", "impianti.AUTOMAZIONE_MANAGE"})});
  handlers.add("runtime_agents::get_plant", get_plant, {kAutomationFlags});
  handlers.add("runtime_agents::save_plant", save_plant,
               {{"impianti.AUTOMAZIONE_MANAGE", "impianti.SCRIPT_MANAGE", "impianti.PLUGIN_MANAGE",
                 "impianti.PLUGIN_CONFIGURATION_MANAGE"}});
  handlers.add("runtime_agents::catalog", catalog, {with(agent_flags, kAutomationFlags)});
  handlers.add("runtime_agents::presence", presence, service::flag("runtime_agents.STATUS"));
  handlers.add("runtime_agents::plugin_downloads", plugin_downloads, {with(agent_flags, kAutomationFlags)});
  // Open to viewing flags because the same call answers whether a plug-in is installed; the
  // handler itself asks for the manage flag before installing.
  handlers.add("runtime_agents::plugin_install", plugin_install, {with(agent_flags, kAutomationFlags)});
}

}  // namespace peer::areas
