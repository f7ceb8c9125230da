/*
 * Runs form sessions and agent records over SQLite tables. A session is loaded, moved by its flow,
 * saved under the next version and told to its listener, if it has one, within one write
 * transaction. Agents and plant configurations carry their own revision: a caller saves with the
 * revision it read and is refused when the row has moved on since. Those saves also raise one
 * shared counter, which presence returns beside the state of the projects on online agents.
 * Listeners live in process memory under a mutex; the rest of the state is in the database.
 */
#include "store/runtime_agents.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include "areas/runtime_agents/flows.h"
#include "store/machines.h"

namespace peer::store::runtime_agents {

namespace {

using areas::runtime_agents::find_flow;
using areas::runtime_agents::Flow;
using areas::runtime_agents::FlowState;

// Every session starts above 2^53, so that a client must carry versions as exact 64-bit integers.
constexpr std::uint64_t kFirstVersion = (std::uint64_t{1} << 53) + 1;

// Widens an id for binding: SQLite integers are signed 64-bit, so even 4294967295 stays positive.
std::int64_t key(std::uint32_t id) { return static_cast<std::int64_t>(id); }

// Builds a version 4 UUID from 16 random bytes. A failing generator is a refusal, so no session
// gets a predictable or repeated id.
std::string random_uuid() {
  std::array<unsigned char, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1)
    throw Refusal{"Generatore casuale non disponibile"};
  // The high half of byte 6 becomes the version, 4 (0xF7 turns into 0x47), and the top two bits of
  // byte 8 become the variant, binary 10 (0xFF turns into 0xBF). The other 122 bits stay random.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  // 32 hex digits, 4 dashes and the terminating zero make 37.
  std::array<char, 37> text{};
  std::snprintf(text.data(), text.size(),
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
                b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text.data();
}

// The part of a session's row that a move reads or changes. The owner is not kept here: load
// checks it, and save relies on that check.
struct Session {
  std::string id;
  std::string flow;
  std::string title;
  std::uint64_t version = 0;
  FlowState state;
};

// Turns a missing flow into a refusal, so callers can use the reference without a test. Sessions
// store the flow's name, not the flow, so it is looked up again at each submit and each document.
const Flow& flow_of(const std::string& name) {
  const Flow* flow = find_flow(name);
  if (flow == nullptr) throw Refusal{"Modulo " + name + " non trovato"};
  return *flow;
}

// The answer sent for a session. The view is computed from the state at each call and is not
// stored; a null view leaves the key out instead of sending null.
Value document(const Session& s) {
  Value out = {{"id", s.id}, {"version", s.version}, {"phase", s.state.phase}};
  Value view = flow_of(s.flow).view(s.state);
  if (!view.is_null()) out["view"] = std::move(view);
  out["title"] = s.title;
  return out;
}

// The owner is part of the WHERE clause, so another user's session gives the same refusal as an id
// that does not exist.
Session load(Database& db, const std::string& id, std::uint32_t user_id) {
  SQLite::Statement q(db.sql(),
                      "SELECT flow, title, step, version, phase, inputs FROM script_form_sessions "
                      "WHERE id = ? AND user_id = ?");
  q.bind(1, id);
  q.bind(2, key(user_id));
  if (!q.executeStep()) throw Refusal{"Sessione " + id + " non trovata"};
  Session s;
  s.id = id;
  s.flow = q.getColumn(0).getString();
  s.title = q.getColumn(1).getString();
  s.state.step = static_cast<std::uint64_t>(q.getColumn(2).getInt64());
  s.version = static_cast<std::uint64_t>(q.getColumn(3).getInt64());
  s.state.phase = q.getColumn(4).getString();
  s.state.inputs = Value::parse(q.getColumn(5).getString());
  return s;
}

// Writes back just the four columns a move can change; flow, title and owner stay as they were at
// opening. Call it inside the transaction that loaded the session, or a move made in between would
// be overwritten.
void save(Database& db, const Session& s) {
  SQLite::Statement q(
      db.sql(), "UPDATE script_form_sessions SET step = ?, version = ?, phase = ?, inputs = ? WHERE id = ?");
  q.bind(1, static_cast<std::int64_t>(s.state.step));
  q.bind(2, static_cast<std::int64_t>(s.version));
  q.bind(3, s.state.phase);
  q.bind(4, s.state.inputs.dump());
  q.bind(5, s.id);
  q.exec();
}

// Shared by the three ways of opening. The flow is already resolved by the caller, so an unknown
// name is refused before a row is written.
Value open(Database& db, std::uint32_t plant_id, const std::string& view_id, const Flow& flow,
           const std::string& title, std::uint32_t user_id) {
  Session s;
  s.id = random_uuid();
  s.flow = flow.name;
  s.title = title;
  // 9007199254740993, which a double would round to 9007199254740992; a client that loses the last
  // digit fails the version check at its first submit.
  s.version = kFirstVersion;
  s.state.phase = flow.opens;
  db.write([&] {
    SQLite::Statement q(
        db.sql(),
        "INSERT INTO script_form_sessions (id, plant_id, view_id, flow, title, user_id, step, "
        "version, phase, inputs) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, '{}')");
    q.bind(1, s.id);
    q.bind(2, key(plant_id));
    q.bind(3, view_id);
    q.bind(4, s.flow);
    q.bind(5, s.title);
    q.bind(6, key(user_id));
    q.bind(7, static_cast<std::int64_t>(s.version));
    q.bind(8, s.state.phase);
    q.exec();
  });
  return document(s);
}

// The three phases that accept no further move. A flow that ends in a phase of another name would
// keep its session open and its listener registered.
bool ended(const std::string& phase) {
  return phase == "complete" || phase == "cancelled" || phase == "failed";
}

// The listeners of followed sessions, by session id (ids are random, so they never meet across
// databases); a session that ends forgets its listener.
std::mutex listeners_lock;
// Built at first use. Hold listeners_lock for every access to the map, as submits may come from
// several threads.
std::map<std::string, SessionListener>& listeners() {
  static std::map<std::string, SessionListener> by_session;
  return by_session;
}

// Call after save, so that a listener reading the session's row through db finds the phase it is
// being told.
void tell_listener(Database& db, const Session& s) {
  SessionListener listener;
  {
    const std::scoped_lock lock(listeners_lock);
    const auto it = listeners().find(s.id);
    // Sessions opened by open_view or open_flow have no entry and end here.
    if (it == listeners().end()) return;
    // The listener is copied and called with the lock released. Called under it, a listener that
    // opens another followed flow would lock the same non-recursive mutex twice.
    listener = it->second;
  }
  listener(db, {s.id, s.state.phase, s.state.inputs});
  if (ended(s.state.phase)) {
    const std::scoped_lock lock(listeners_lock);
    listeners().erase(s.id);
  }
}

}  // namespace

// The id settles the order of views that share a position, so the list is stable between calls.
std::vector<ScriptView> script_views(Database& db, std::uint32_t plant_id) {
  SQLite::Statement q(db.sql(),
                      "SELECT id, title, flow FROM script_views WHERE plant_id = ? ORDER BY position, id");
  q.bind(1, key(plant_id));
  std::vector<ScriptView> out;
  while (q.executeStep()) {
    out.push_back(
        {plant_id, q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString()});
  }
  return out;
}

Value open_view(Database& db, std::uint32_t plant_id, const std::string& view_id, std::uint32_t user_id) {
  SQLite::Statement q(db.sql(), "SELECT title, flow FROM script_views WHERE plant_id = ? AND id = ?");
  q.bind(1, key(plant_id));
  q.bind(2, view_id);
  if (!q.executeStep()) throw Refusal{"Modulo " + view_id + " non trovato"};
  // The title is copied into the session, so a view renamed later does not change the forms
  // already open.
  const std::string title = q.getColumn(0).getString();
  const std::string flow = q.getColumn(1).getString();
  return open(db, plant_id, view_id, flow_of(flow), title, user_id);
}

Value open_flow(Database& db, std::uint32_t plant_id, const std::string& flow, const std::string& title,
                std::uint32_t user_id) {
  // The empty view id marks a session that was not opened from one of the plant's views.
  return open(db, plant_id, "", flow_of(flow), title, user_id);
}

Value open_followed_flow(Database& db, std::uint32_t plant_id, const std::string& flow,
                         const std::string& title, std::uint32_t user_id, SessionListener listener) {
  // The outer write joins the insert and the listener's own work: open's write nests inside it,
  // and an exception from the listener leaves here before the listener is registered.
  return db.write([&] {
    Value opened = open(db, plant_id, "", flow_of(flow), title, user_id);
    const std::string id = opened["id"].get<std::string>();
    const std::string phase = opened["phase"].get<std::string>();
    // The opening is told directly, with empty inputs, because the listener is not in the map yet.
    // It must also come before the std::move below, which empties it.
    listener(db, {id, phase, Value::object()});
    // A flow may open in a final phase; no later move would then come to erase the entry, so none
    // is made.
    if (!ended(phase)) {
      const std::scoped_lock lock(listeners_lock);
      listeners().emplace(id, std::move(listener));
    }
    return opened;
  });
}

Value session(Database& db, const std::string& id, std::uint32_t user_id) {
  return document(load(db, id, user_id));
}

// Load, check, move and save share one transaction, so of two submits carrying the same version
// one succeeds and the other finds the version already raised.
Value submit(Database& db, const std::string& id, std::uint32_t user_id, std::uint64_t version,
             const std::string& operation, const Value& input) {
  return db.write([&] {
    Session s = load(db, id, user_id);
    // An ended session gets the same refusal as a stale version, even when the version matches.
    if (s.version != version || ended(s.state.phase))
      throw Refusal{"Versione della sessione non aggiornata: riaprire il modulo"};
    // Changes s.state in place, in memory. If the flow throws, save is not reached and the stored
    // session keeps its version, so the client can submit again with the same one.
    flow_of(s.flow).submit(s.state, operation, input);
    s.version += 1;
    save(db, s);
    tell_listener(db, s);
    return document(s);
  });
}

// Takes no version: a cancel wins over whatever step the session has reached. It does not look up
// the flow either, so a session whose flow no longer exists can still be cancelled.
void cancel(Database& db, const std::string& id, std::uint32_t user_id) {
  db.write([&] {
    Session s = load(db, id, user_id);
    if (ended(s.state.phase)) return;
    s.state.phase = "cancelled";
    // Raised here too, so a submit prepared before the cancel is stale.
    s.version += 1;
    save(db, s);
    tell_listener(db, s);
  });
}

namespace {

// Reads columns by position, in the order of kAgentColumns; change the two together.
Agent agent_row(SQLite::Statement& q) {
  Agent a;
  a.id = static_cast<std::uint32_t>(q.getColumn(0).getInt64());
  a.identifier = q.getColumn(1).getString();
  a.name = q.getColumn(2).getString();
  a.enabled = q.getColumn(3).getInt() != 0;
  a.revision = static_cast<std::uint64_t>(q.getColumn(4).getInt64());
  a.online = q.getColumn(5).getInt() != 0;
  // A NULL leaves the optional empty, which is different from a stored 0 (updates refused).
  if (!q.getColumn(6).isNull()) a.automatic_updates = q.getColumn(6).getInt() != 0;
  a.configuration = q.getColumn(7).getString();
  return a;
}

// The callers append their own WHERE or ORDER BY, beginning with a space. An agent counts as
// online when its own flag says so and no row in agent_disconnections names it.
constexpr const char* kAgentColumns =
    "SELECT a.id, a.identifier, a.name, a.enabled, a.revision, "
    "a.online AND NOT EXISTS (SELECT 1 FROM agent_disconnections d WHERE d.agent_id = a.id), "
    "a.automatic_updates, a.configuration FROM runtime_agents a";

// One counter for all agents and plants. Call it inside the transaction of the change, so the
// counter and the change appear together.
void raise_configuration_revision(Database& db) {
  db.sql().exec("UPDATE agent_configuration_revision SET value = value + 1");
}

// Bindings are a list of objects; anything else is refused before it is stored.
bool readable_bindings(const std::string& text) {
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  return parsed.is_array() &&
         std::all_of(parsed.begin(), parsed.end(), [](const nlohmann::json& b) { return b.is_object(); });
}

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx: "è" is the
// bytes C3 A8 and counts as 1.
std::size_t characters(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(
      utf8.begin(), utf8.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

// True for the empty string as well, since all_of holds on an empty range.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; });
}

const char* const kEmptyProject =
    R"({"entry":"main.ts","files":[{"path":"main.ts","source":""}],"plugins":[]})";

void require_plant(Database& db, std::uint32_t plant_id) {
  if (!MachineStore(db).plant(plant_id))
    throw Refusal{"Impianto " + std::to_string(plant_id) + " non trovato"};
}

// The patch's parts, checked before anything is written.
struct Patch {
  std::optional<nlohmann::json> assignment;
  std::optional<nlohmann::json> script;
  std::optional<nlohmann::json> plugins;
};

// An empty list passes. Each contains comes before its operator[], which is undefined on a const
// json object that lacks the key.
bool is_file_list(const nlohmann::json& files) {
  if (!files.is_array()) return false;
  return std::all_of(files.begin(), files.end(), [](const nlohmann::json& f) {
    return f.is_object() && f.contains("path") && f["path"].is_string() && f.contains("source") &&
           f["source"].is_string();
  });
}

// Parsing without exceptions gives a discarded value for broken text, which is not an object and
// so is refused like any other wrong shape. An unknown key refuses the whole patch, while {} is
// accepted and changes no part.
Patch read_patch(const std::string& text) {
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  const Refusal unreadable{"Modifica dell'impianto non leggibile"};
  if (!parsed.is_object()) throw unreadable;
  Patch patch;
  for (const auto& [key, part] : parsed.items()) {
    if (key == "assignment") {
      // is_number_unsigned lets through whole numbers from 0 up; -1 and 3.5 are refused here,
      // before save_plant reads the id as unsigned.
      if (!part.is_object() || !part.contains("enabled") || !part["enabled"].is_boolean() ||
          !part.contains("agentId") || !(part["agentId"].is_null() || part["agentId"].is_number_unsigned()))
        throw unreadable;
      patch.assignment = part;
    } else if (key == "script") {
      if (!part.is_object() || !part.contains("entry") || !part["entry"].is_string() ||
          !part.contains("files") || !is_file_list(part["files"]))
        throw unreadable;
      patch.script = part;
    } else if (key == "plugins") {
      if (!part.is_array() ||
          !std::all_of(part.begin(), part.end(), [](const nlohmann::json& b) { return b.is_object(); }))
        throw unreadable;
      patch.plugins = part;
    } else {
      throw unreadable;
    }
  }
  return patch;
}

}  // namespace

std::vector<Agent> agents(Database& db) {
  SQLite::Statement q(db.sql(), std::string(kAgentColumns) + " ORDER BY a.id");
  std::vector<Agent> out;
  while (q.executeStep()) out.push_back(agent_row(q));
  return out;
}

std::optional<Agent> agent(Database& db, std::uint32_t id) {
  SQLite::Statement q(db.sql(), std::string(kAgentColumns) + " WHERE a.id = ?");
  q.bind(1, key(id));
  if (!q.executeStep()) return std::nullopt;
  return agent_row(q);
}

// A plant with no stored row keeps the defaults set here, revision 0 among them, so its first save
// must carry revision 0 and stores 1.
PlantConfiguration plant_configuration(Database& db, std::uint32_t plant_id) {
  require_plant(db, plant_id);
  PlantConfiguration out;
  out.plant_id = plant_id;
  out.configuration = kEmptyProject;
  SQLite::Statement q(db.sql(),
                      "SELECT agent_id, enabled, revision, configuration FROM plant_configurations "
                      "WHERE plant_id = ?");
  q.bind(1, key(plant_id));
  if (q.executeStep()) {
    if (!q.getColumn(0).isNull()) out.agent_id = static_cast<std::uint32_t>(q.getColumn(0).getInt64());
    out.enabled = q.getColumn(1).getInt() != 0;
    out.revision = static_cast<std::uint64_t>(q.getColumn(2).getInt64());
    out.configuration = q.getColumn(3).getString();
  }
  return out;
}

void save_plant(Database& db, std::uint32_t plant_id, std::uint64_t revision, const std::string& patch_text,
                std::int64_t now_ms) {
  // Read before the transaction opens, so a malformed patch is refused without taking the database
  // for writing.
  const Patch patch = read_patch(patch_text);
  db.write([&] {
    // Read inside the transaction: the revision compared is the one the upsert below replaces.
    PlantConfiguration current = plant_configuration(db, plant_id);
    if (current.revision != revision)
      throw Refusal{"La configurazione dell'impianto è cambiata: ricaricare prima di salvare"};
    if (patch.assignment) {
      const nlohmann::json& id = (*patch.assignment)["agentId"];
      if (id.is_null()) {
        current.agent_id.reset();
      } else {
        const std::uint64_t n = id.get<std::uint64_t>();
        // The range is tested before the narrowing cast; otherwise 4294967297 would wrap to 1 and
        // assign agent 1.
        if (n > 0xFFFFFFFFU || !agent(db, static_cast<std::uint32_t>(n)))
          throw Refusal{"Agente " + id.dump() + " non trovato"};
        current.agent_id = static_cast<std::uint32_t>(n);
      }
      current.enabled = (*patch.assignment)["enabled"].get<bool>();
      // Tested after both fields are taken from the patch, so enabling a plant while clearing its
      // agent is refused, and disabling it with no agent is accepted.
      if (current.enabled && !current.agent_id) throw Refusal{"Assegnare un agente all'impianto abilitato"};
    }
    // A stored text that is not an object is replaced by the parts the patch brings.
    nlohmann::json project = nlohmann::json::parse(current.configuration, nullptr, false);
    if (!project.is_object()) project = nlohmann::json::parse(kEmptyProject);
    // Just these two keys are replaced; plugins and any other key of the stored project survive a
    // script change.
    if (patch.script) {
      project["entry"] = (*patch.script)["entry"];
      project["files"] = (*patch.script)["files"];
    }
    if (patch.plugins) project["plugins"] = *patch.plugins;
    // The first save inserts the row and later ones update it. Each save, whatever its parts, sets
    // the state back to running, clears the detail and restarts started_ms, from which presence
    // derives "preparing".
    SQLite::Statement q(db.sql(),
                        "INSERT INTO plant_configurations "
                        "(plant_id, agent_id, enabled, revision, configuration, state, detail, started_ms) "
                        "VALUES (?, ?, ?, ?, ?, 'running', '', ?) ON CONFLICT (plant_id) DO UPDATE SET "
                        "agent_id = excluded.agent_id, enabled = excluded.enabled, revision = "
                        "excluded.revision, configuration = excluded.configuration, state = 'running', "
                        "detail = '', started_ms = excluded.started_ms");
    q.bind(1, key(plant_id));
    if (current.agent_id) {
      q.bind(2, key(*current.agent_id));
    } else {
      // A bind with no value stores NULL, meaning no agent assigned.
      q.bind(2);
    }
    q.bind(3, current.enabled ? 1 : 0);
    q.bind(4, static_cast<std::int64_t>(current.revision + 1));
    q.bind(5, project.dump());
    q.bind(6, now_ms);
    q.exec();
    raise_configuration_revision(db);
  });
}

// An id of 0 means "not given", and the agent's id wins when both are set. An unknown plant is a
// refusal from plant_configuration, whereas a plant without an agent gives none.
std::optional<Agent> target_agent(Database& db, std::uint32_t agent_id, std::uint32_t plant_id) {
  if (agent_id != 0) return agent(db, agent_id);
  if (plant_id == 0) return std::nullopt;
  const PlantConfiguration plant = plant_configuration(db, plant_id);
  if (!plant.agent_id) return std::nullopt;
  return agent(db, *plant.agent_id);
}

bool plugin_installed(Database& db, std::uint32_t agent_id, const std::string& plugin_id) {
  SQLite::Statement q(db.sql(), "SELECT 1 FROM agent_plugins WHERE agent_id = ? AND plugin_id = ?");
  q.bind(1, key(agent_id));
  q.bind(2, plugin_id);
  return q.executeStep();
}

void mark_plugin_installed(Database& db, std::uint32_t agent_id, const std::string& plugin_id) {
  db.write([&] {
    // OR IGNORE lets a repeated mark pass quietly when the table's key already holds the pair.
    SQLite::Statement q(db.sql(), "INSERT OR IGNORE INTO agent_plugins (agent_id, plugin_id) VALUES (?, ?)");
    q.bind(1, key(agent_id));
    q.bind(2, plugin_id);
    q.exec();
  });
}

Agent get_agent(Database& db, std::uint32_t id) {
  auto found = agent(db, id);
  if (!found) throw Refusal{"Agente " + std::to_string(id) + " non trovato"};
  return *found;
}

std::vector<Credential> credentials(Database& db, std::uint32_t agent_id) {
  SQLite::Statement q(db.sql(),
                      "SELECT id, fingerprint, public_data, not_after, revoked FROM agent_credentials "
                      "WHERE agent_id = ? ORDER BY id");
  q.bind(1, key(agent_id));
  std::vector<Credential> out;
  while (q.executeStep())
    out.push_back({static_cast<std::uint32_t>(q.getColumn(0).getInt64()), q.getColumn(1).getString(),
                   q.getColumn(2).getString(), q.getColumn(3).getInt64(), q.getColumn(4).getInt() != 0});
  return out;
}

// The checks that need only the change run first; the revision is compared inside the transaction.
void save_agent(Database& db, const AgentChange& change) {
  if (blank(change.name)) throw Refusal{"Il nome non può essere vuoto"};
  if (characters(change.name) > kMaximumAgentName)
    throw Refusal{"Il nome non può superare " + std::to_string(kMaximumAgentName) + " caratteri"};
  if (!change.bindings.empty() && !readable_bindings(change.bindings))
    throw Refusal{"La configurazione dei plugin dell'agente non è leggibile"};
  db.write([&] {
    const Agent current = get_agent(db, change.id);
    if (current.revision != change.revision)
      throw Refusal{"L'agente è stato modificato da un altro utente: ricaricare"};
    // When neither the change nor the stored row has a value, the column stays NULL and the
    // agent's choice remains unknown.
    const std::optional<bool> updates =
        change.automatic_updates ? change.automatic_updates : current.automatic_updates;
    SQLite::Statement q(db.sql(),
                        "UPDATE runtime_agents SET name = ?, enabled = ?, automatic_updates = ?, "
                        "configuration = ?, revision = revision + 1 WHERE id = ?");
    q.bind(1, change.name);
    q.bind(2, change.enabled ? 1 : 0);
    if (updates) {
      q.bind(3, *updates ? 1 : 0);
    } else {
      q.bind(3);
    }
    q.bind(4, change.bindings.empty() ? current.configuration : change.bindings);
    q.bind(5, key(change.id));
    q.exec();
    raise_configuration_revision(db);
  });
}

void delete_agent(Database& db, std::uint32_t id, std::uint64_t revision) {
  db.write([&] {
    const Agent current = get_agent(db, id);
    if (current.revision != revision)
      throw Refusal{"L'agente è stato modificato da un altro utente: ricaricare"};
    // An enabled plant needs an agent: the plants it ran stop with it.
    constexpr const char* kUnassign =
        "UPDATE plant_configurations SET agent_id = NULL, enabled = 0, revision = revision + 1 WHERE "
        "agent_id = ?";
    // The order matters: the rows that refer to the agent go first and its own row last. Each
    // statement takes the agent's id as its single parameter, which is why one loop can bind them
    // all.
    for (const char* sql :
         {kUnassign, "DELETE FROM agent_credentials WHERE agent_id = ?",
          "DELETE FROM critical_logs WHERE agent_id = ?", "DELETE FROM agent_plugins WHERE agent_id = ?",
          "DELETE FROM agent_disconnections WHERE agent_id = ?", "DELETE FROM runtime_agents WHERE id = ?"}) {
      SQLite::Statement q(db.sql(), sql);
      q.bind(1, key(id));
      q.exec();
    }
    raise_configuration_revision(db);
  });
}

// Numbered parameters let one bound value serve several places, and an empty uuid, a 0 id or a
// false flag switches its own condition off.
Value critical_logs(Database& db, const std::string& device_uuid, std::uint64_t before_id, bool only_unread) {
  SQLite::Statement q(db.sql(),
                      "SELECT l.id, l.created_ms, a.name, l.acknowledged_ms, l.source, l.detail "
                      "FROM critical_logs l JOIN runtime_agents a ON a.id = l.agent_id "
                      "WHERE (?1 = '' OR a.identifier = ?1) AND (?2 = 0 OR l.id < ?2) "
                      "AND (NOT ?3 OR l.acknowledged_ms IS NULL) ORDER BY l.id DESC LIMIT ?4");
  q.bind(1, device_uuid);
  // Capped at the largest signed value; a plain cast would turn a bigger id negative, and no event
  // would be older than it.
  q.bind(2, static_cast<std::int64_t>(std::min<std::uint64_t>(before_id, INT64_MAX)));
  q.bind(3, only_unread ? 1 : 0);
  // One row more than the page is asked for: with 21 matches, 20 are returned and the 21st just
  // sets hasMore.
  q.bind(4, static_cast<std::int64_t>(kCriticalPage + 1));
  Value rows = Value::array();
  bool more = false;
  while (q.executeStep()) {
    if (rows.size() == kCriticalPage) {
      more = true;
      break;
    }
    Value row = {{"id", q.getColumn(0).getInt64()},         {"createdMs", q.getColumn(1).getInt64()},
                 {"agentName", q.getColumn(2).getString()}, {"acknowledgedMs", nullptr},
                 {"source", q.getColumn(4).getString()},    {"detail", q.getColumn(5).getString()}};
    if (!q.getColumn(3).isNull()) row["acknowledgedMs"] = q.getColumn(3).getInt64();
    rows.push_back(std::move(row));
  }
  // Ignores before_id and only_unread, so the counts stay the same on every page. An agent with
  // nothing unread has no entry.
  SQLite::Statement unread(
      db.sql(),
      "SELECT a.identifier, COUNT(*) FROM critical_logs l JOIN runtime_agents a ON "
      "a.id = l.agent_id WHERE l.acknowledged_ms IS NULL AND (?1 = '' OR a.identifier = ?1) "
      "GROUP BY a.id ORDER BY a.id");
  unread.bind(1, device_uuid);
  Value counts = Value::array();
  while (unread.executeStep())
    counts.push_back(
        {{"deviceUuid", unread.getColumn(0).getString()}, {"count", unread.getColumn(1).getInt64()}});
  return {{"rows", std::move(rows)}, {"hasMore", more}, {"counts", std::move(counts)}};
}

void acknowledge_critical_log(Database& db, std::uint64_t id, std::int64_t now_ms) {
  db.write([&] {
    // Looked up first because the UPDATE changes no row both for a missing event and for one
    // already read, and only the missing one is a refusal.
    SQLite::Statement found(db.sql(), "SELECT 1 FROM critical_logs WHERE id = ?");
    found.bind(1, static_cast<std::int64_t>(std::min<std::uint64_t>(id, INT64_MAX)));
    if (!found.executeStep()) throw Refusal{"Evento " + std::to_string(id) + " non trovato"};
    SQLite::Statement q(
        db.sql(), "UPDATE critical_logs SET acknowledged_ms = ? WHERE id = ? AND acknowledged_ms IS NULL");
    q.bind(1, now_ms);
    q.bind(2, static_cast<std::int64_t>(id));
    q.exec();
  });
}

Value presence(Database& db, std::int64_t now_ms) {
  Value list = Value::array();
  // Prepared once and run again for each online agent.
  SQLite::Statement projects(db.sql(),
                             "SELECT plant_id, state, detail, started_ms FROM plant_configurations "
                             "WHERE agent_id = ? AND enabled ORDER BY plant_id");
  for (const Agent& a : agents(db)) {
    if (!a.online) continue;
    Value states = Value::array();
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    projects.reset();
    projects.bind(1, key(a.id));
    while (projects.executeStep()) {
      std::string state = projects.getColumn(1).getString();
      // "preparing" is derived and not stored: with started_ms 10000, a running project shows it
      // up to 11499 and "running" from 11500. Other stored states pass through unchanged.
      if (state == "running" && now_ms < projects.getColumn(3).getInt64() + kPreparingMs) state = "preparing";
      states.push_back({{"projectId", projects.getColumn(0).getInt64()},
                        {"state", state},
                        {"detail", projects.getColumn(2).getString()}});
    }
    list.push_back({{"agentId", a.id}, {"projects", std::move(states)}});
  }
  SQLite::Statement total(db.sql(), "SELECT value FROM agent_configuration_revision");
  // The counter's table must hold a row, as the column is read without testing the step's result.
  total.executeStep();
  return {{"agents", std::move(list)}, {"configurationRevision", total.getColumn(0).getInt64()}};
}

}  // namespace peer::store::runtime_agents
