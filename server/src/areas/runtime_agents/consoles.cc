/*
 * Answers three plant consoles from fixed tables, formulas and a little state per session.
 * session_console chooses by console name: the alarm log needs no state and is answered before the
 * lock is taken, while the other two find or create a Session under one mutex and hold it until
 * the handler returns. Inspecting a tag makes it the target of a later write, and written values
 * then replace the computed ones for that session. Starting a scan records a time from which later
 * status calls derive progress. Refusals leave as exceptions, and the lock guard releases the
 * mutex on the way out.
 */
#include "areas/runtime_agents/consoles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "store/database.h"

namespace peer::areas::runtime_agents {

namespace {

// A user keeps at most this many sessions of a console engine; the oldest goes first.
constexpr std::size_t kSessionLimit = 256;

// Kept between the calls of one user's session. The node fields serve the OPC UA console and the
// scan fields the Modbus one; written maps a node id to the text last accepted for it, and a
// negative scan_started_ms means that status has no scan to report on.
struct Session {
  std::uint64_t opened = 0;  // order of opening
  std::string last_node;     // the OPC UA node inspected last
  std::map<std::string, std::string> written;
  std::int64_t scan_started_ms = -1;
  bool scan_reported = false;  // the complete scan was answered once
};

// The mutex guards both the map and the counter. Keys pair the user with the session name, so two
// users who send the same name get separate sessions.
struct Sessions {
  std::mutex mutex;
  std::map<std::pair<std::uint32_t, std::string>, Session> open;
  std::uint64_t next = 1;
};

Sessions& sessions() {
  static Sessions s;
  return s;
}

[[noreturn]] void refuse(const std::string& message) { throw store::Refusal{message}; }

std::string text_member(const Value& input, const char* name) {
  if (!input.is_object() || !input.contains(name) || !input[name].is_string()) return {};
  return input[name].get<std::string>();
}

// ---------------------------------------------------------------------------------------------------
// OPC UA address space: four machines of 300 tags each, 50 to a page.

constexpr const char* kServer = "opc.tcp://10.20.1.15:4840";
constexpr int kTagsPerMachine = 300;
constexpr int kTagsPerPage = 50;

struct Machine {
  const char* code;
  const char* name;
};
constexpr std::array<Machine, 4> kMachines{{{"R1", "Riempitrice R1"},
                                            {"T1", "Tappatrice T1"},
                                            {"E1", "Etichettatrice E1"},
                                            {"F1", "Fardellatrice F1"}}};

struct TagKind {
  const char* name;
  const char* data_type;
};
// The position of a kind is the last decimal digit of a tag's index. kind_of and tag_label use a
// literal 10, so this table's length and those two functions must change together.
constexpr std::array<TagKind, 10> kKinds{{{"Temperatura", "Double"},
                                          {"Pressione", "Double"},
                                          {"Velocita", "Double"},
                                          {"Contapezzi", "UInt32"},
                                          {"Stato", "Int16"},
                                          {"Allarme", "Boolean"},
                                          {"Livello", "Double"},
                                          {"Portata", "Double"},
                                          {"Corrente", "Double"},
                                          {"Tensione", "Double"}}};

std::string machine_node(const Machine& m) { return std::string("ns=2;s=") + m.code; }

// Indexes count from 0 and node ids from 1: index 0 of R1 is ns=2;s=R1.Tag001 and index 299 is
// ns=2;s=R1.Tag300. find_tag reverses this, so both rely on the width of three digits.
std::string tag_node(const Machine& m, int index) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, ".Tag%03d", index + 1);
  return machine_node(m) + buffer;
}

const TagKind& kind_of(int index) { return kKinds.at(static_cast<std::size_t>(index % 10)); }

std::string tag_label(int index) {
  return std::string(kind_of(index).name) + " " + std::to_string(index / 10 + 1);
}

const Machine* find_machine(const std::string& code) {
  const auto it =
      std::find_if(kMachines.begin(), kMachines.end(), [&](const Machine& m) { return code == m.code; });
  return it == kMachines.end() ? nullptr : &*it;
}

// The machine and tag index of a tag's node id, or nothing.
std::optional<std::pair<const Machine*, int>> find_tag(const std::string& node) {
  for (const Machine& m : kMachines) {
    const std::string prefix = machine_node(m) + ".Tag";
    // Exactly three characters must follow the prefix, which keeps stoi within range below and
    // refuses Tag1 or Tag0001 as other spellings of a tag.
    if (node.rfind(prefix, 0) != 0 || node.size() != prefix.size() + 3) continue;
    const std::string digits = node.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    const int number = std::stoi(digits);
    // Three digits can still spell 000 or 301 and above, which lie outside the table. 042 passes
    // and becomes index 41.
    if (number < 1 || number > kTagsPerMachine) return std::nullopt;
    return std::make_pair(&m, number - 1);
  }
  return std::nullopt;
}

Value tag_item(const Machine& m, int index) {
  const std::string node = tag_node(m, index);
  const std::string label = tag_label(index);
  return {{"id", node},
          {"nodeId", node},
          {"label", label},
          {"hasChildren", false},
          {"inspectable", true},
          {"selection", {{"nodeId", node}, {"name", label}, {"dataType", kind_of(index).data_type}}}};
}

// A value written in this session wins over the computed one. Otherwise the index alone decides,
// so repeated reads agree: index 3 gives 1200 + 3 * 37 = 1311, index 61 gives 21.1.
std::string tag_value(const Session& s, const Machine& m, int index) {
  const auto written = s.written.find(tag_node(m, index));
  if (written != s.written.end()) return written->second;
  const std::string type = kind_of(index).data_type;
  if (type == "Boolean") return index % 20 == 5 ? "true" : "false";
  if (type == "UInt32") return std::to_string(1200 + index * 37);
  if (type == "Int16") return std::to_string(index % 4);
  return std::to_string(20 + index % 60) + "." + std::to_string(index % 10);
}

// A page of a machine's tags from `first`, with the cursor of the next page.
Value tag_page(const Machine& m, int first) {
  Value items = Value::array();
  // From 0 the page ends at 50 and the cursor reads R1:50; from 250 it ends at 300 and the empty
  // cursor marks the last page. browse makes sure that first lies below 300.
  const int last = std::min(kTagsPerMachine, first + kTagsPerPage);
  for (int i = first; i < last; ++i) items.push_back(tag_item(m, i));
  return {{"items", items},
          {"cursor", last < kTagsPerMachine ? std::string(m.code) + ":" + std::to_string(last) : ""}};
}

// A cursor takes precedence over nodeId, since it already names the machine. Without one, the
// server address lists the machines, a machine lists its first page and a tag lists nothing.
Value browse(const Value& input) {
  const std::string cursor = text_member(input, "cursor");
  if (!cursor.empty()) {
    const auto colon = cursor.find(':');
    const Machine* m = colon == std::string::npos ? nullptr : find_machine(cursor.substr(0, colon));
    const std::string offset = colon == std::string::npos ? "" : cursor.substr(colon + 1);
    // The tests run in this order so that stoi sees one to four digits and can neither throw nor
    // overflow. An offset needn't be a multiple of the page size: T1:75 yields tags 76 to 125.
    if (m == nullptr || offset.empty() || offset.size() > 4 ||
        !std::all_of(offset.begin(), offset.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(offset) >= kTagsPerMachine)
      refuse("Cursore " + cursor + " non valido");
    return tag_page(*m, std::stoi(offset));
  }
  const std::string node = text_member(input, "nodeId");
  if (node == kServer) {
    Value items = Value::array();
    for (const Machine& m : kMachines)
      items.push_back({{"id", machine_node(m)},
                       {"nodeId", machine_node(m)},
                       {"label", m.name},
                       {"hasChildren", true},
                       {"inspectable", false}});
    return {{"items", items}, {"cursor", ""}};
  }
  if (node.rfind("opc.tcp://", 0) == 0) refuse("Server OPC UA " + node + " non raggiungibile");
  for (const Machine& m : kMachines)
    if (node == machine_node(m)) return tag_page(m, 0);
  if (find_tag(node)) return {{"items", Value::array()}, {"cursor", ""}};
  refuse("Nodo " + node + " non trovato");
}

// Shared by inspect and write. It reads the value through the session, so write must store its
// value before calling this for the answer to show it.
Value inspection(const Session& s, const Machine& m, int index) {
  const std::string node = tag_node(m, index);
  Value item = tag_item(m, index);
  Value details = Value::array({{{"label", "Nodo"}, {"value", node}},
                                {{"label", "Nome"}, {"value", tag_label(index)}},
                                {{"label", "Macchina"}, {"value", m.name}},
                                {{"label", "Tipo di dato"}, {"value", kind_of(index).data_type}},
                                {{"label", "Valore"}, {"value", tag_value(s, m, index)}},
                                {{"label", "Accesso"}, {"value", "Lettura e scrittura"}}});
  return {{"items", Value::array({item})}, {"details", details}};
}

Value inspect(Session& s, const Value& input) {
  const std::string node = text_member(input, "nodeId");
  const auto tag = find_tag(node);
  if (!tag) refuse("Nodo " + node + " non trovato");
  // Set only after the node was found, so a refused inspection leaves the earlier write target in
  // place.
  s.last_node = node;
  return inspection(s, *tag->first, tag->second);
}

bool valid_for(const std::string& type, const std::string& value) {
  if (value.empty()) return false;
  if (type == "Boolean") return value == "true" || value == "false";
  // Conversion must consume the whole text: for "12abc" stoll uses 2 of 5 characters, so the value
  // is refused. Text without a number, or one too large for the conversion, throws and also counts
  // as invalid.
  std::size_t used = 0;
  try {
    if (type == "Double") {
      (void)std::stod(value, &used);
    } else {
      const long long n = std::stoll(value, &used);
      if (type == "UInt32" && (n < 0 || n > 4294967295LL)) return false;
      if (type == "Int16" && (n < -32768 || n > 32767)) return false;
    }
  } catch (const std::exception&) {
    return false;
  }
  return used == value.size();
}

// The input names no node; the target is the one inspected last in this session. Before any
// inspection last_node is empty, find_tag finds nothing and the write is refused.
Value write(Session& s, const Value& input) {
  const auto tag = find_tag(s.last_node);
  if (!tag) refuse("Nessun nodo selezionato: ispezionare prima una variabile");
  const std::string value = text_member(input, "valore");
  const std::string type = kind_of(tag->second).data_type;
  if (!valid_for(type, value)) refuse("Valore \"" + value + "\" non valido per il tipo " + type);
  s.written[s.last_node] = value;
  return inspection(s, *tag->first, tag->second);
}

// ---------------------------------------------------------------------------------------------------
// Modbus scan of the 254 addresses of a line, one every 20 ms of the peer's clock.

constexpr int kAddresses = 254;
constexpr std::int64_t kMsPerAddress = 20;

struct Device {
  int address;
  const char* name;
  const char* model;
};
constexpr std::array<Device, 9> kDevices{{{1, "Bilancia dosatore", "DiniArgeo DFWL"},
                                          {2, "Inverter nastro ingresso", "ABB ACS380"},
                                          {3, "Inverter nastro uscita", "ABB ACS380"},
                                          {10, "Misuratore di energia", "Schneider PM5110"},
                                          {11, "Termoregolatore serbatoio", "Eurotherm 3216"},
                                          {20, "Flussimetro acqua", "Endress+Hauser Promag"},
                                          {47, "Modulo I/O remoto", "Weidmuller UR20"},
                                          {100, "Pressostato linea aria", "IFM PN7094"},
                                          {201, "Contatore pezzi fardellatrice", "Omron H7CX"}}};

// No timer runs: progress is worked out from the start time at each call. After 1000 ms, 1000 / 20
// = 50 addresses are done and the seven devices up to address 47 are listed; after 254 * 20 = 5080
// ms the scan is complete.
Value scan_status(const Session& s, std::int64_t now_ms) {
  const std::int64_t elapsed = std::max<std::int64_t>(0, now_ms - s.scan_started_ms);
  const int scanned = static_cast<int>(std::min<std::int64_t>(kAddresses, elapsed / kMsPerAddress));
  Value devices = Value::array();
  for (const Device& d : kDevices) {
    if (d.address > scanned) continue;
    const std::string label = std::string(d.name) + " (indirizzo " + std::to_string(d.address) + ")";
    devices.push_back({{"id", "modbus-" + std::to_string(d.address)},
                       {"label", label},
                       {"indirizzo", d.address},
                       {"nome", d.name},
                       {"modello", d.model},
                       {"selection", {{"nome", d.name}, {"indirizzo", d.address}, {"modello", d.model}}}});
  }
  const std::string state = scanned < kAddresses ? "In corso" : "Completata";
  Value summary = Value::array({{{"label", "Stato"}, {"value", state}},
                                {{"label", "Dispositivi trovati"}, {"value", devices.size()}}});
  return {{"stato", state},
          {"scansionati", scanned},
          {"totale", kAddresses},
          {"sintesi", summary},
          {"dispositivi", devices}};
}

// Starting again discards the earlier scan's progress, and clearing the flag lets status report
// the new result. The immediate answer has 0 addresses scanned.
Value scan(Session& s, std::int64_t now_ms) {
  s.scan_started_ms = now_ms;
  s.scan_reported = false;
  return scan_status(s, now_ms);
}

// Progress while the scan runs; the complete result once; then nothing more to say (null).
Value status(Session& s, std::int64_t now_ms) {
  if (s.scan_started_ms < 0) refuse("Nessuna scansione in corso");
  if (s.scan_reported) return nullptr;
  Value answer = scan_status(s, now_ms);
  // Marked when the result is handed out and not when the time has passed, so a client that polls
  // late still receives it once.
  if (answer["scansionati"] == kAddresses) s.scan_reported = true;
  return answer;
}

// ---------------------------------------------------------------------------------------------------
// Alarm log: 2,000 alarms of the four machines, newest first.

constexpr int kAlarms = 2000;

// Everything follows from i, so each call builds the same list. The last entry, i = 1999, is 22140
// - 13993 = 8147 minutes in, which prints as 06/12/2026 15:47; minutes stay positive, as the
// divisions require.
Value alarm_log() {
  static const std::array<const char*, 8> texts{{"Temperatura fuori soglia", "Pressione aria bassa",
                                                 "Porta di protezione aperta", "Arresto di emergenza",
                                                 "Livello serbatoio basso", "Inceppamento nastro",
                                                 "Etichetta mancante", "Sovraccarico motore"}};
  static const std::array<const char*, 3> severities{{"Bassa", "Media", "Alta"}};
  Value alarms = Value::array();
  std::array<int, 4> per_machine{};
  std::array<int, 4> high{};
  for (int i = 0; i < kAlarms; ++i) {
    // One alarm every 7 minutes back from 16/12/2026 09:00 (minutes counted from 01/12 00:00).
    const int minutes = 15 * 24 * 60 + 9 * 60 - i * 7;
    char when[32];
    std::snprintf(when, sizeof when, "%02d/12/2026 %02d:%02d", minutes / (24 * 60) + 1, minutes / 60 % 24,
                  minutes % 60);
    // The filler stops most often, the shrink wrapper least.
    const std::size_t machine = static_cast<std::size_t>((i % 10 < 4)   ? 0
                                                         : (i % 10 < 7) ? 1
                                                         : (i % 10 < 9) ? 2
                                                                        : 3);
    // Of every ten alarms the machines take four, three, two and one, so the totals are 800, 600,
    // 400 and 200.
    per_machine.at(machine)++;
    if (i % 3 == 2) high.at(machine)++;
    char code[16];
    // Tens come from the text and units from the machine: i = 25 has text 1 and machine 1, giving
    // 100 + 10 + 1 and AL-111.
    std::snprintf(code, sizeof code, "AL-%03d", 100 + i % 8 * 10 + static_cast<int>(machine));
    alarms.push_back({{"ora", when},
                      {"macchina", kMachines.at(machine).name},
                      {"codice", code},
                      {"testo", texts.at(static_cast<std::size_t>(i % 8))},
                      {"gravita", severities.at(static_cast<std::size_t>(i % 3))}});
  }
  Value active = Value::array();
  for (int i = 0; i < 3; ++i) active.push_back(alarms[static_cast<std::size_t>(i)]);
  Value summary = Value::object();
  for (std::size_t m = 0; m < kMachines.size(); ++m)
    summary[kMachines.at(m).code] =
        Value::array({{{"label", "Allarmi registrati"}, {"value", per_machine.at(m)}},
                      {{"label", "Gravità alta"}, {"value", high.at(m)}}});
  return {{"allarmi", alarms}, {"attivi", active}, {"riepilogo", summary}};
}

}  // namespace

std::optional<Value> session_console(const ConsoleCall& call) {
  const bool opcua = call.console == "opcua-browser";
  const bool modbus = call.console == "modbus-scan";
  if (!opcua && !modbus && call.console != "alarm-log") return std::nullopt;
  if (call.console == "alarm-log") {
    if (call.operation == "load") return alarm_log();
    return std::nullopt;
  }
  Sessions& all = sessions();
  // Held through the handler as well, because s below refers into the map and another thread could
  // otherwise erase that entry.
  const std::lock_guard<std::mutex> lock(all.mutex);
  const auto key = std::make_pair(call.user_id, call.session);
  auto it = all.open.find(key);
  if (it == all.open.end()) {
    std::size_t owned = 0;
    auto oldest = all.open.end();
    for (auto at = all.open.begin(); at != all.open.end(); ++at) {
      if (at->first.first != call.user_id) continue;
      ++owned;
      if (oldest == all.open.end() || at->second.opened < oldest->second.opened) oldest = at;
    }
    // Room is made before the insertion, so the new session can't be the one removed. At the limit
    // the user owns at least one session, so oldest is a valid iterator here.
    if (owned >= kSessionLimit) all.open.erase(oldest);
    it = all.open.emplace(key, Session{}).first;
    it->second.opened = all.next++;
  }
  Session& s = it->second;
  if (opcua) {
    if (call.operation == "browse") return browse(call.input);
    if (call.operation == "inspect") return inspect(s, call.input);
    if (call.operation == "write") return write(s, call.input);
  } else {
    if (call.operation == "scan") return scan(s, call.now_ms);
    if (call.operation == "status") return status(s, call.now_ms);
  }
  return std::nullopt;
}

void end_console_session(std::uint32_t user_id, const std::string& session) {
  Sessions& all = sessions();
  const std::lock_guard<std::mutex> lock(all.mutex);
  all.open.erase(std::make_pair(user_id, session));
}

std::size_t open_console_sessions() {
  Sessions& all = sessions();
  const std::lock_guard<std::mutex> lock(all.mutex);
  return all.open.size();
}

}  // namespace peer::areas::runtime_agents
