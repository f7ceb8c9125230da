/*
 * Answers the calls on a single agent: its settings, credentials and removal, and the critical
 * events reported to the store. Arguments are read leniently through arguments.h, and the work
 * runs inside answer(), which turns a store refusal into an error for the client. Saving compares
 * the request with the stored agent to find which permissions it needs. The critical events page
 * is a stream that polls the store, so an acknowledgement made through another call shows up on
 * pages already open.
 */
#include "areas/runtime_agents/agents.h"

#include <memory>
#include <string>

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
namespace agents = store::runtime_agents;

// How often an open events page looks for a change to report.
constexpr std::uint64_t kPagePollMs = 250;

// The client's form of an optional: a tagged object, so "not set" stays distinct from false.
json optional_bool(const std::optional<bool>& value) {
  return value ? json{{"variant", "Some"}, {"value", *value}} : json{{"variant", "None"}};
}

// The inverse of optional_bool. None, a missing value or one that is not a boolean give nullopt,
// which missing_part_flag takes as no change to automatic updates.
std::optional<bool> read_optional_bool(const json& value) {
  if (!value.is_object() || value.value("variant", std::string()) != "Some") return std::nullopt;
  const auto it = value.find("value");
  if (it == value.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

Outcome get_agent(CallContext& c) {
  return answer([&] {
    // An id that is negative, not a number or above 32 bits reads as 0 here.
    const agents::Agent a = agents::get_agent(*c.app.db, u32(c.arguments.at(0)));
    json credentials = json::array();
    // Credentials live apart from the agent and are looked up by the id of the record just found.
    for (const auto& k : agents::credentials(*c.app.db, a.id))
      credentials.push_back({{"not_after", k.not_after},
                             {"id", k.id},
                             {"fingerprint", k.fingerprint},
                             {"public_data", k.public_data},
                             {"revoked", k.revoked}});
    // The revision goes out with the settings because a save carries one back to the store.
    return Outcome::value(c.endpoint, {{"automatic_updates", optional_bool(a.automatic_updates)},
                                       {"revision", a.revision},
                                       {"id", a.id},
                                       {"name", a.name},
                                       {"identifier", a.identifier},
                                       {"configuration", a.configuration},
                                       {"credentials", std::move(credentials)},
                                       {"enabled", a.enabled}});
  });
}

// The flags in one list are alternatives: holding one of them is enough, so this is true when the
// user has none.
bool lacks(const app::User& user, std::vector<std::string> flags) {
  return !service::allowed(user, service::Permission{std::move(flags)});
}

// Each part of a save needs the flag that lets the user edit it: the name and the switch MANAGE,
// automatic updates UPDATE_MANAGE, the bindings PLUGINS_MANAGE or CONFIGURATION_MANAGE.
std::string missing_part_flag(const app::User& user, const agents::Agent& current,
                              const agents::AgentChange& change) {
  // Compares with the stored values and not with what was sent, because a save carries the whole
  // form. A user with only UPDATE_MANAGE can send the unchanged name and switch along with a new
  // update setting, and no flag is reported missing.
  if ((change.name != current.name || change.enabled != current.enabled) &&
      lacks(user, {"runtime_agents.MANAGE"}))
    return "runtime_agents.MANAGE";
  if (change.automatic_updates && change.automatic_updates != current.automatic_updates &&
      lacks(user, {"runtime_agents.UPDATE_MANAGE"}))
    return "runtime_agents.UPDATE_MANAGE";
  // Empty bindings count as not touched, so they ask for no flag.
  if (!change.bindings.empty() && change.bindings != current.configuration &&
      lacks(user, {"runtime_agents.PLUGINS_MANAGE", "runtime_agents.CONFIGURATION_MANAGE"}))
    return "runtime_agents.PLUGINS_MANAGE";
  // Empty means that nothing is missing; save_agent goes on only in that case.
  return "";
}

Outcome save_agent(CallContext& c) {
  agents::AgentChange change;
  change.automatic_updates = read_optional_bool(c.arguments.at(0));
  change.id = u32(c.arguments.at(1));
  change.revision = u64(c.arguments.at(2));
  change.name = text(c.arguments.at(3));
  // Anything but a boolean true reads as disabled.
  change.enabled = c.arguments.at(4).is_boolean() && c.arguments.at(4).get<bool>();
  change.bindings = text(c.arguments.at(5));
  return answer([&] {
    // The stored agent must be read before the save, since it is the baseline for deciding which
    // parts changed.
    const agents::Agent current = agents::get_agent(*c.app.db, change.id);
    // The endpoint admits holders of any one of four flags; this narrows that to the parts really
    // being changed.
    if (const std::string flag = missing_part_flag(service::current_user(c), current, change); !flag.empty())
      return refused("Operazione non consentita: manca il permesso " + flag);
    agents::save_agent(*c.app.db, change);
    // Reached only when the store accepted the change, because a refusal leaves through answer()
    // first.
    app::log_line("agent " + std::to_string(change.id) + " saved by user=" + c.user.username);
    return Outcome::value(c.endpoint, change.id);
  });
}

Outcome delete_agent(CallContext& c) {
  const std::uint32_t id = u32(c.arguments.at(0));
  return answer([&] {
    // The second argument goes to the store with the id, and the removal is logged only if the
    // store does not refuse.
    agents::delete_agent(*c.app.db, id, u64(c.arguments.at(1)));
    app::log_line("agent " + std::to_string(id) + " removed by user=" + c.user.username);
    return Outcome::value(c.endpoint, nullptr);
  });
}

// The page as it stands, then a fresh one whenever it changes (an acknowledgement, a new event).
Outcome critical_logs(CallContext& c) {
  // The stream outlives this call, so it takes a pointer to the app and copies of the arguments,
  // not the CallContext.
  app::Context* app = &c.app;
  const std::string device = text(c.arguments.at(0));
  const std::uint64_t before = u64(c.arguments.at(1));
  const bool only_unread = c.arguments.at(2).is_boolean() && c.arguments.at(2).get<bool>();
  return Outcome::stream(c.endpoint, nullptr, [=](const std::shared_ptr<FeedStream>& stream) {
    struct Poller {
      app::Context* app;
      std::string device;
      std::uint64_t before;
      bool only_unread;
      std::string last;
      // One look at the store, which then schedules the next. The chain stops by itself once the
      // stream is closed or gone.
      void tick(const std::shared_ptr<FeedStream>& s, const std::shared_ptr<Poller>& self) {
        if (s->closed()) return;
        const auto page = agents::critical_logs(*app->db, device, before, only_unread);
        // Compares the serialized page with the last one pushed. The first tick starts from an
        // empty string, which no JSON dump equals, so the client gets a page at once even if it
        // holds no events.
        if (std::string dumped = page.dump(); dumped != last) {
          last = std::move(dumped);
          s->push(service::agent_document::encode(page));
        }
        std::weak_ptr<FeedStream> weak = s;
        // The weak pointer keeps a waiting tick from holding the stream alive, while self keeps
        // the poller alive between ticks.
        s->after(kPagePollMs, [weak, self] {
          if (const auto locked = weak.lock()) self->tick(locked, self);
        });
      }
    };
    const auto poller = std::make_shared<Poller>(Poller{app, device, before, only_unread, {}});
    poller->tick(stream, poller);
  });
}

Outcome acknowledge_critical_log(CallContext& c) {
  return answer([&] {
    const std::uint64_t id = u64(c.arguments.at(0));
    // Open pages need no notice of this: each finds the difference at its next poll, within about
    // 250 ms.
    agents::acknowledge_critical_log(*c.app.db, id, c.app.now_ms());
    app::log_line("critical event " + std::to_string(id) + " read by user=" + c.user.username);
    return Outcome::value(c.endpoint, nullptr);
  });
}

}  // namespace

// Flags inside one list are alternatives. Those of save_agent are the ones missing_part_flag
// tests, so a new editable part needs its flag in both places.
void add_agent_handlers(service::Handlers& handlers) {
  handlers.add(
      "runtime_agents::get_agent", get_agent,
      {{"runtime_agents.VIEW", "runtime_agents.MANAGE", "runtime_agents.STATUS", "runtime_agents.DELETE",
        "runtime_agents.ENROLL", "runtime_agents.LOG_VIEW", "runtime_agents.CRITICAL_LOG_VIEW",
        "runtime_agents.CRITICAL_LOG_ACKNOWLEDGE", "runtime_agents.UPDATE_VIEW",
        "runtime_agents.UPDATE_MANAGE", "runtime_agents.CREDENTIALS_VIEW",
        "runtime_agents.CONFIGURATION_VIEW", "runtime_agents.CONFIGURATION_MANAGE",
        "runtime_agents.PLUGINS_VIEW", "runtime_agents.PLUGINS_MANAGE", "runtime_agents.DISCOVER"}});
  handlers.add("runtime_agents::save_agent", save_agent,
               {{"runtime_agents.MANAGE", "runtime_agents.CONFIGURATION_MANAGE",
                 "runtime_agents.PLUGINS_MANAGE", "runtime_agents.UPDATE_MANAGE"}});
  handlers.add("runtime_agents::delete_agent", delete_agent, service::flag("runtime_agents.DELETE"));
  handlers.add("runtime_agents::critical_logs", critical_logs,
               {{"runtime_agents.CRITICAL_LOG_VIEW", "runtime_agents.CRITICAL_LOG_ACKNOWLEDGE"}});
  handlers.add("runtime_agents::acknowledge_critical_log", acknowledge_critical_log,
               service::flag("runtime_agents.CRITICAL_LOG_ACKNOWLEDGE"));
}

}  // namespace peer::areas
