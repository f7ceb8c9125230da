#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/agent_document.h"
#include "store/database.h"

// The runtime-agents area: each plant's script views and the script-form sessions opened on them.
// A session belongs to the user who opened it; another user's session is not found. Every answer is
// a ScriptFormSession value {id, version, phase, view (absent when none), title}; refusals are Refusal
// with the client's texts.
namespace peer::store::runtime_agents {

using Value = service::agent_document::Value;

struct ScriptView {
  std::uint32_t plant_id = 0;
  std::string id;
  std::string title;
  std::string flow;
};

// The plant's views in their order.
std::vector<ScriptView> script_views(Database& db, std::uint32_t plant_id);

// Opens a session on one of the plant's views ("Modulo X non trovato" when it has none of that id).
Value open_view(Database& db, std::uint32_t plant_id, const std::string& view_id, std::uint32_t user_id);

// Opens a session of a named flow for another area's operation (a production start opens its form
// this way); `title` is the session's title.
Value open_flow(Database& db, std::uint32_t plant_id, const std::string& flow, const std::string& title,
                std::uint32_t user_id);

Value session(Database& db, const std::string& id, std::uint32_t user_id);

// Runs an operation on the session at exactly `version`; the answer carries the next version.
Value submit(Database& db, const std::string& id, std::uint32_t user_id, std::uint64_t version,
             const std::string& operation, const Value& input);

// Ends the session unless it is complete; cancelling twice changes nothing.
void cancel(Database& db, const std::string& id, std::uint32_t user_id);

// What another area does as a session it opened moves on (a production start that completes): told
// inside the transaction of the move, with the phase reached and the inputs kept; a Refusal it throws
// undoes the move.
struct SessionMove {
  std::string id;
  std::string phase;
  Value inputs;
};
using SessionListener = std::function<void(Database&, const SessionMove&)>;

// open_flow, with `listener` told of the opening and of every later move of the session until it ends.
Value open_followed_flow(Database& db, std::uint32_t plant_id, const std::string& flow,
                         const std::string& title, std::uint32_t user_id, SessionListener listener);

// The agents that run the plants' script projects, and each plant's project on its agent. Plants are
// the machines area's: a plant it does not know is "Impianto N non trovato". A plant without a stored
// project has the empty one at revision 0.
struct Agent {
  std::uint32_t id = 0;
  std::string identifier;
  std::string name;
  bool enabled = true;
  std::uint64_t revision = 1;
  bool online = true;  // as the agent reports, unless a test took it off line
};

struct PlantConfiguration {
  std::uint32_t plant_id = 0;
  std::optional<std::uint32_t> agent_id;
  bool enabled = false;
  std::uint64_t revision = 0;
  std::string configuration;  // the script project's JSON text
};

// A project is "preparing" this long after its plant was saved, then runs.
inline constexpr std::int64_t kPreparingMs = 1500;

std::vector<Agent> agents(Database& db);
std::optional<Agent> agent(Database& db, std::uint32_t id);
PlantConfiguration plant_configuration(Database& db, std::uint32_t plant_id);

// Applies a patch {assignment {agentId, enabled}, script {entry, files}, plugins} part by part, at
// exactly `revision`, and raises the revision. A patch that is not such an object is refused whole.
void save_plant(Database& db, std::uint32_t plant_id, std::uint64_t revision, const std::string& patch,
                std::int64_t now_ms);

// The agent a plug-in request of either target goes to: the agent itself, or the plant's assigned one.
std::optional<Agent> target_agent(Database& db, std::uint32_t agent_id, std::uint32_t plant_id);
bool plugin_installed(Database& db, std::uint32_t agent_id, const std::string& plugin_id);
void mark_plugin_installed(Database& db, std::uint32_t agent_id, const std::string& plugin_id);

// {agents: [{agentId, projects: [{projectId, state, detail}]}], configurationRevision}: the online
// agents and how their enabled projects run at `now_ms`.
Value presence(Database& db, std::int64_t now_ms);

}  // namespace peer::store::runtime_agents
