#include "store/runtime_agents.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>

#include "areas/runtime_agents/flows.h"

namespace peer::store::runtime_agents {

namespace {

using areas::runtime_agents::find_flow;
using areas::runtime_agents::Flow;
using areas::runtime_agents::FlowState;

// Every session starts above 2^53, so that a client must carry versions as exact 64-bit integers.
constexpr std::uint64_t kFirstVersion = (std::uint64_t{1} << 53) + 1;

std::int64_t key(std::uint32_t id) { return static_cast<std::int64_t>(id); }

std::string random_uuid() {
  std::array<unsigned char, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1)
    throw Refusal{"Generatore casuale non disponibile"};
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  std::array<char, 37> text{};
  std::snprintf(text.data(), text.size(),
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
                b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text.data();
}

struct Session {
  std::string id;
  std::string flow;
  std::string title;
  std::uint64_t version = 0;
  FlowState state;
};

const Flow& flow_of(const std::string& name) {
  const Flow* flow = find_flow(name);
  if (flow == nullptr) throw Refusal{"Modulo " + name + " non trovato"};
  return *flow;
}

Value document(const Session& s) {
  Value out = {{"id", s.id}, {"version", s.version}, {"phase", s.state.phase}};
  Value view = flow_of(s.flow).view(s.state);
  if (!view.is_null()) out["view"] = std::move(view);
  out["title"] = s.title;
  return out;
}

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

Value open(Database& db, std::uint32_t plant_id, const std::string& view_id, const Flow& flow,
           const std::string& title, std::uint32_t user_id) {
  Session s;
  s.id = random_uuid();
  s.flow = flow.name;
  s.title = title;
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

bool ended(const std::string& phase) {
  return phase == "complete" || phase == "cancelled" || phase == "failed";
}

}  // namespace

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
  const std::string title = q.getColumn(0).getString();
  const std::string flow = q.getColumn(1).getString();
  return open(db, plant_id, view_id, flow_of(flow), title, user_id);
}

Value open_flow(Database& db, std::uint32_t plant_id, const std::string& flow, const std::string& title,
                std::uint32_t user_id) {
  return open(db, plant_id, "", flow_of(flow), title, user_id);
}

Value session(Database& db, const std::string& id, std::uint32_t user_id) {
  return document(load(db, id, user_id));
}

Value submit(Database& db, const std::string& id, std::uint32_t user_id, std::uint64_t version,
             const std::string& operation, const Value& input) {
  return db.write([&] {
    Session s = load(db, id, user_id);
    if (s.version != version || ended(s.state.phase))
      throw Refusal{"Versione della sessione non aggiornata: riaprire il modulo"};
    flow_of(s.flow).submit(s.state, operation, input);
    s.version += 1;
    save(db, s);
    return document(s);
  });
}

void cancel(Database& db, const std::string& id, std::uint32_t user_id) {
  db.write([&] {
    Session s = load(db, id, user_id);
    if (ended(s.state.phase)) return;
    s.state.phase = "cancelled";
    s.version += 1;
    save(db, s);
  });
}

}  // namespace peer::store::runtime_agents
