/*
 * Produces the output of simulated agents and a small console on a plant's agent. Log records are
 * not stored: their number, time and text are computed from the clock, and a follower on each log
 * stream asks for the newest ones at short intervals while moving its cursor. Console sessions
 * live in one map in memory, keyed by a random id. They must be opened first, each accepted
 * request renews them, and they end by closing or by staying idle too long.
 */
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/log.h"
#include "areas/runtime_agents/agents.h"
#include "areas/runtime_agents/arguments.h"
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

// What agents print is made from the peer's clock: record n of a source is due at n × its period, so a
// stream reopened from its cursor neither repeats nor loses a line.
constexpr std::int64_t kRetainMs = 3'600'000;
// At the busy rate, 500 records are the last 25 seconds; older ones are only counted as dropped.
constexpr std::uint64_t kSnapshotLimit = 500;
constexpr std::uint64_t kStreamPollMs = 250;
constexpr std::uint64_t kStreamLifeMs = 60'000;
// The line that the busy plant runs: 20 records a second; any other project a heartbeat.
constexpr std::uint32_t kBusyPlant = 1;
constexpr std::int64_t kBusyPeriodMs = 50;
// Must differ from the busy period, because snapshot chooses the text of a line by comparing
// periods.
constexpr std::int64_t kQuietPeriodMs = 5'000;

// A default Source prints nothing: its period 0 makes snapshot skip the divisions. A project_id of
// 0 marks output that belongs to no plant.
struct Source {
  std::uint32_t agent_id = 0;
  std::uint32_t project_id = 0;
  std::int64_t period_ms = 0;  // 0: nothing is printed
};

// The source is a bare pointer and is given string literals here, which live as long as the
// program; a temporary string's text would dangle.
struct Line {
  std::uint32_t severity;
  const char* source;
  std::string message;
};

// The text depends on n alone, so a record read again is the same record. Of ten consecutive
// numbers, three have a text of their own and seven show the counter: 13 ends in 3 and gives the
// pressure warning.
Line busy_line(std::uint64_t n) {
  switch (n % 10) {
    case 3:
      return {2, "opcua", "Pressione aria 5,8 bar sotto soglia"};
    case 6:
      return {0, "script", "Ciclo completato in 48 ms"};
    case 9:
      return {3, "modbus", "Timeout lettura registro 40012 su Pesatrice P2"};
    default:
      return {1, "script", "Riempitrice R1: 12.840 pezzi"};
  }
}

Line quiet_line(std::uint64_t) { return {1, "runtime", "Agente in servizio"}; }

// Whose output a request asks for: a plant's project on its agent, or everything an agent runs.
Source source_of(store::Database& db, std::uint32_t plant_id, std::uint32_t agent_id) {
  // The caller has made sure that exactly one of the two ids is nonzero.
  if (plant_id != 0) {
    const auto plant = agents::plant_configuration(db, plant_id);
    // A plant without an agent is not refused: its stream opens and carries empty entries.
    if (!plant.agent_id) return {};
    return {*plant.agent_id, plant_id, plant_id == kBusyPlant ? kBusyPeriodMs : kQuietPeriodMs};
  }
  const auto agent = agents::get_agent(db, agent_id);
  const auto linea = agents::plant_configuration(db, kBusyPlant);
  // An agent set on the busy plant prints that plant's lines. An empty optional equals no id, so a
  // busy plant without an agent falls through to the heartbeat.
  if (linea.agent_id == agent.id) return {agent.id, kBusyPlant, kBusyPeriodMs};
  return {agent.id, 0, kQuietPeriodMs};
}

// Log entries and console output share this shape, so a field changed here changes both.
json record(std::int64_t at_ms, const Line& line) {
  return {{"timestamp_ms", at_ms},
          {"severity", line.severity},
          {"reserved", 0},
          {"source", line.source},
          {"message", line.message}};
}

// The records after `cursor` up to `now_ms`, the newest kSnapshotLimit of those retained.
json snapshot(const Source& source, std::uint64_t& cursor, std::int64_t now_ms) {
  // Held at 0 so that a clock below one hour gives no negative start.
  const std::int64_t retain_since = std::max<std::int64_t>(0, now_ms - kRetainMs);
  json entries = json::array();
  std::uint64_t dropped = 0;
  if (source.period_ms > 0 && now_ms >= 0) {
    // Example at 50 ms with now 10,000,000 and cursor 0: newest is 200,000, retention begins at
    // 6,400,000, so the oldest kept is 128,001. That makes 72,000 records, of which 71,500 are
    // dropped and 199,501 to 200,000 are sent.
    const auto newest = static_cast<std::uint64_t>(now_ms / source.period_ms);
    // The added 1 leaves out a record due exactly at the start of retention, and makes numbering
    // begin at 1.
    const std::uint64_t oldest_kept = static_cast<std::uint64_t>(retain_since / source.period_ms) + 1;
    // The cursor is the last sequence already delivered. One ahead of the clock yields no entries
    // and stays as it is.
    const std::uint64_t first = std::max(cursor + 1, oldest_kept);
    if (newest >= first) {
      const std::uint64_t count = newest - first + 1;
      // Counts only records still retained; those that have aged out since the cursor are not
      // reported.
      dropped = count > kSnapshotLimit ? count - kSnapshotLimit : 0;
      for (std::uint64_t n = first + dropped; n <= newest; ++n) {
        const std::int64_t at = static_cast<std::int64_t>(n) * source.period_ms;
        const Line line = source.period_ms == kBusyPeriodMs ? busy_line(n) : quiet_line(n);
        entries.push_back({{"sequence", n},
                           {"received_ms", at},
                           {"revision", 1},
                           {"agent_id", source.agent_id},
                           {"project_id", source.project_id},
                           {"record", record(at, line)}});
      }
      // Moves past the dropped records too, so they are not offered again by the next call.
      cursor = newest;
    }
  }
  return {{"cursor", cursor}, {"retain_since_ms", retain_since}, {"dropped", dropped}, {"entries", entries}};
}

Outcome logs(CallContext& c) {
  const std::uint32_t plant_id = u32(c.arguments.at(0));
  const std::uint32_t agent_id = u32(c.arguments.at(1));
  // True when both ids are zero or both are set, so a request must name one and only one.
  if ((plant_id == 0) == (agent_id == 0)) return refused("Indicare un impianto o un agente");
  const app::User user = service::current_user(c);
  // The registration lists both flags together; here each request is held to the flag of what it
  // names.
  const bool plant_allowed = service::allowed(user, service::flag("impianti.SCRIPT_LOG_VIEW"));
  const bool agent_allowed = service::allowed(user, service::flag("runtime_agents.LOG_VIEW"));
  if (plant_id != 0 && !plant_allowed)
    return refused("Operazione non consentita: manca il permesso impianti.SCRIPT_LOG_VIEW");
  if (agent_id != 0 && !agent_allowed)
    return refused("Operazione non consentita: manca il permesso runtime_agents.LOG_VIEW");
  return answer([&] {
    // Resolved once, before the stream starts: a plant given to another agent shows up only when
    // the stream is opened again.
    const Source source = source_of(*c.app.db, plant_id, agent_id);
    // The returned stream function outlives this call, so it takes the app by pointer and copies
    // the source and cursor, with no reference to c.
    app::Context* app = &c.app;
    const std::uint64_t from = u64(c.arguments.at(2));
    return Outcome::stream(
        c.endpoint, nullptr, [app, source, from](const std::shared_ptr<FeedStream>& stream) {
          // The state of one stream. It is kept alive by the copy of self in the pending timer, so
          // it goes away once no further tick is scheduled.
          struct Follower {
            app::Context* app;
            Source source;
            std::uint64_t cursor;
            std::int64_t ends_ms;
            bool first = true;
            std::uint64_t dropped = 0;
            void tick(const std::shared_ptr<FeedStream>& s, const std::shared_ptr<Follower>& self) {
              if (s->closed()) return;
              const std::int64_t now = app->now_ms();
              const std::uint64_t before = cursor;
              json snap = snapshot(source, cursor, now);
              // What this stream has left out so far, so that a later snapshot does not hide it.
              dropped += snap["dropped"].get<std::uint64_t>();
              snap["dropped"] = dropped;
              // The first snapshot goes out even when empty, giving the client its cursor; later
              // ones only if the cursor moved. A heartbeat source therefore sends on about one
              // tick in twenty.
              if (first || cursor != before) s->push(snap);
              first = false;
              // The stream ends now and then; the client reopens it from its cursor.
              if (now >= ends_ms) {
                // Ends after the push above, so the records found by this last tick are still
                // delivered.
                s->end();
                return;
              }
              // The stream is held weakly, so that a waiting timer does not prolong the life of a
              // stream nobody else holds.
              std::weak_ptr<FeedStream> weak = s;
              s->after(kStreamPollMs, [weak, self] {
                if (const auto locked = weak.lock()) self->tick(locked, self);
              });
            }
          };
          const auto follower = std::make_shared<Follower>(
              Follower{app, source, from, app->now_ms() + static_cast<std::int64_t>(kStreamLifeMs)});
          // The first tick runs at once, without waiting for the poll interval.
          follower->tick(stream, follower);
        });
  });
}

// A console session on the agent of a plant: its user, and when it last heard from the client.
constexpr std::int64_t kConsoleIdleMs = 60'000;
constexpr std::size_t kCommandLimit = 65'536;

// debug_open fills this by position, so the order of the fields matters.
struct ConsoleSession {
  std::uint32_t user_id = 0;
  std::uint32_t plant_id = 0;
  std::int64_t last_ms = 0;
  std::uint64_t polls = 0;
};

// Kept in memory only, so a restart of the process ends the sessions.
std::map<std::string, ConsoleSession>& console_sessions() {
  static std::map<std::string, ConsoleSession> sessions;
  return sessions;
}

// Sixteen random bytes become 32 lower-case hex digits; the width of two keeps the leading zero,
// so byte 10 gives "0a".
std::string session_id() {
  std::array<unsigned char, 16> b{};
  // RAND_bytes returns 1 on success. Going on after a failure would build the id from the zeroed
  // buffer.
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1)
    throw store::Refusal{"Generatore casuale non disponibile"};
  std::string out;
  for (unsigned char byte : b) {
    std::array<char, 3> hex{};
    std::snprintf(hex.data(), hex.size(), "%02x", byte);
    out += hex.data();
  }
  return out;
}

Outcome debug_open(CallContext& c) {
  const std::uint32_t plant_id = u32(c.arguments.at(0));
  return answer([&] {
    const auto plant = agents::plant_configuration(*c.app.db, plant_id);
    const auto agent = plant.agent_id ? agents::agent(*c.app.db, *plant.agent_id) : std::nullopt;
    // No agent, a disabled one and one offline all get the same refusal.
    if (!agent || !agent->enabled || !agent->online)
      return refused("Nessun agente collegato all'impianto " + std::to_string(plant_id));
    const std::int64_t now = c.app.now_ms();
    auto& sessions = console_sessions();
    // Idle sessions are swept when a new one opens, so abandoned ones do not pile up. One idle for
    // exactly 60,000 ms still counts, as in debug_request.
    std::erase_if(sessions, [now](const auto& s) { return now - s.second.last_ms > kConsoleIdleMs; });
    const std::string id = session_id();
    sessions[id] = {c.user.id, plant_id, now, 0};
    app::log_line("console " + id + " opened on plant " + std::to_string(plant_id) +
                  " by user=" + c.user.username);
    return Outcome::value(c.endpoint, id);
  });
}

json reply(bool failed, const std::string& result, json records) {
  return {{"failed", failed ? 1 : 0},
          {"reserved", 0},
          {"text", result},
          {"output", {{"dropped", 0}, {"records", std::move(records)}}}};
}

// What the agent's console answers: the plant's counters and its state; any other name is unknown.
json run_command(const std::string& command, std::int64_t now) {
  // Nothing is evaluated: the trimmed text is compared whole with the few known commands, so a
  // space inside the brackets already makes it a different one.
  std::string trimmed = command;
  // The cast is needed because isspace is undefined for negative values, which the bytes of
  // accented letters can have as plain char.
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())) != 0)
    trimmed.pop_back();
  std::size_t start = 0;
  while (start < trimmed.size() && std::isspace(static_cast<unsigned char>(trimmed[start])) != 0) ++start;
  trimmed.erase(0, start);
  // The command is echoed as the first record, ahead of its answer or error.
  json records = json::array({record(now, {0, "console", trimmed})});
  if (trimmed == R"(contatore("R1"))" || trimmed == "contatore('R1')") {
    records.push_back(record(now, {1, "script", "Lettura contatore R1"}));
    return reply(false, "12840", std::move(records));
  }
  if (trimmed == "stato()")
    return reply(false, R"({"impianto":"Linea 1","stato":"running","pezzi":12840,"allarmi":0})",
                 std::move(records));
  // The name in the error is the leading run of letters, digits and underscores: "foo.bar()" gives
  // "foo". Text that starts otherwise gives up to its first 40 bytes.
  std::size_t end = 0;
  while (end < trimmed.size() &&
         (std::isalnum(static_cast<unsigned char>(trimmed[end])) != 0 || trimmed[end] == '_'))
    ++end;
  const std::string name = end == 0 ? trimmed.substr(0, 40) : trimmed.substr(0, end);
  records.push_back(record(now, {3, "console", "ReferenceError: " + name + " is not defined"}));
  return reply(true, "ReferenceError: " + name + " is not defined", std::move(records));
}

Outcome debug_request(CallContext& c) {
  const std::string id = text(c.arguments.at(0));
  const std::uint32_t operation = u32(c.arguments.at(1));
  const std::string command = text(c.arguments.at(2));
  // Checked before the session is looked up, so an oversized command does not renew it.
  if (command.size() > kCommandLimit) return refused("Il comando supera il limite di 64 KiB.");
  const std::int64_t now = c.app.now_ms();
  auto& sessions = console_sessions();
  const auto it = sessions.find(id);
  // An unknown id, another user's session and an expired one get the same message.
  if (it == sessions.end() || it->second.user_id != c.user.id || now - it->second.last_ms > kConsoleIdleMs) {
    // Only the owner's request removes the expired entry; a different user leaves it untouched.
    if (it != sessions.end() && it->second.user_id == c.user.id) sessions.erase(it);
    return refused("Sessione console scaduta");
  }
  // Renewed before the operation is examined, so even an unknown operation counts as a sign of
  // life.
  it->second.last_ms = now;
  switch (operation) {
    case 1:
      return Outcome::value(c.endpoint, run_command(command, now));
    case 2: {
      json records = json::array({record(now, {1, "script", "Riempitrice R1: 12.840 pezzi"})});
      // Counted before the test, so polls 3, 6 and 9 carry the extra warning and the first does
      // not.
      if (++it->second.polls % 3 == 0)
        records.push_back(record(now, {2, "opcua", "Pressione aria 5,8 bar sotto soglia"}));
      return Outcome::value(c.endpoint, reply(false, "", std::move(records)));
    }
    case 3:
      // Erasing invalidates the iterator, so nothing below may use it; the log line relies on the
      // separate copy of the id.
      sessions.erase(it);
      app::log_line("console " + id + " closed by user=" + c.user.username);
      return Outcome::value(c.endpoint, reply(false, "", json::array()));
    default:
      return refused("Operazione console " + std::to_string(operation) + " non prevista");
  }
}

}  // namespace

void add_output_handlers(service::Handlers& handlers) {
  handlers.add("runtime_agents::logs", logs, {{"impianti.SCRIPT_LOG_VIEW", "runtime_agents.LOG_VIEW"}});
  handlers.add("runtime_agents::debug_open", debug_open, service::flag("impianti.SCRIPT_CONSOLE_USE"));
  handlers.add("runtime_agents::debug_request", debug_request, service::flag("impianti.SCRIPT_CONSOLE_USE"));
}

}  // namespace peer::areas
