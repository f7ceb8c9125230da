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
  bool online = true;                     // as the agent reports, unless a test took it off line
  std::optional<bool> automatic_updates;  // none when the agent never said
  std::string configuration = "[]";       // its plug-in bindings' JSON text
};

struct Credential {
  std::uint32_t id = 0;
  std::string fingerprint;
  std::string public_data;
  std::int64_t not_after = 0;  // Unix time in seconds
  bool revoked = false;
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

// The agent with its credentials ("Agente N non trovato").
Agent get_agent(Database& db, std::uint32_t id);
std::vector<Credential> credentials(Database& db, std::uint32_t agent_id);

struct AgentChange {
  std::optional<bool> automatic_updates;  // none keeps the stored value
  std::uint32_t id = 0;
  std::uint64_t revision = 0;
  std::string name;
  bool enabled = true;
  std::string bindings;  // "" keeps the stored bindings
};
inline constexpr std::size_t kMaximumAgentName = 128;

// Saves at exactly the agent's revision and raises it; refusals in the client's texts.
void save_agent(Database& db, const AgentChange& change);
// Removes the agent at exactly `revision` with its credentials and events; its plants lose their agent
// (and are disabled, as an enabled plant needs one) and their revisions rise.
void delete_agent(Database& db, std::uint32_t id, std::uint64_t revision);

// A page of critical events: {rows: [{id, createdMs, agentName, acknowledgedMs, source, detail}],
// hasMore, counts: [{deviceUuid, count}]}, newest first, `page_size` at most, older than `before_id`
// when it is not 0; `device_uuid` "" for every agent. Counts are the unread events per identifier.
inline constexpr std::size_t kCriticalPage = 20;
Value critical_logs(Database& db, const std::string& device_uuid, std::uint64_t before_id, bool only_unread);
// Marks an event read at `now_ms` ("Evento N non trovato"); an event already read keeps its time.
void acknowledge_critical_log(Database& db, std::uint64_t id, std::int64_t now_ms);

// {agents: [{agentId, projects: [{projectId, state, detail}]}], configurationRevision}: the online
// agents and how their enabled projects run at `now_ms`.
Value presence(Database& db, std::int64_t now_ms);

}  // namespace peer::store::runtime_agents
