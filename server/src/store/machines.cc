/*
 * Keeps plants, machines, presets, logging settings and a bom's plants in SQLite, and computes
 * what running machines show from the clock. Lookups give nullopt or an empty list when nothing
 * matches. Saves and deletes run inside Database::write, where a thrown Refusal undoes the
 * statements before it. Ordered lists are cleared and inserted again with their index as position,
 * which the readers sort by. Live values and the seeded history both come from `reading`, which
 * depends on machine, name and tick alone, so the same instant gives the same value again.
 */
#include "store/machines.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "store/ids.h"

namespace peer::store {

namespace {

using SQLite::Statement;

// It never returns, so code after a failed check can rely on the row being there. The flag picks
// the Italian ending: ("Macchina", 7, true) gives "Macchina 7 non trovata", ("Impianto", 3) gives
// "Impianto 3 non trovato".
[[noreturn]] void not_found(const std::string& what, std::uint32_t id, bool feminine = false) {
  throw Refusal{what + " " + std::to_string(id) + (feminine ? " non trovata" : " non trovato")};
}

// Only these six ASCII whitespace characters are cut. Text made of nothing else returns empty at
// once; past that check a last character is sure to be found.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

bool blank(const std::string& text) { return trimmed(text).empty(); }

// The statement must take the id as its one parameter; the first step tells whether a row matches,
// whatever the row contains.
bool exists(SQLite::Database& db, const char* sql, std::uint32_t id) {
  Statement q(db, sql);
  ids::bind(q, 1, id);
  return q.executeStep();
}

bool plant_exists(SQLite::Database& db, std::uint32_t id) {
  return exists(db, "SELECT 1 FROM plants WHERE id = ?", id);
}

bool machine_exists(SQLite::Database& db, std::uint32_t id) {
  return exists(db, "SELECT 1 FROM machines WHERE id = ?", id);
}

// The order is the one save_machine wrote. A machine without variables and an unknown id both give
// an empty list.
std::vector<std::string> variables_of(SQLite::Database& db, std::uint32_t machine_id) {
  Statement q(db, "SELECT name FROM machine_variables WHERE machine_id = ? ORDER BY position");
  ids::bind(q, 1, machine_id);
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(q.getColumn(0).getString());
  return out;
}

// --- the simulated machines ---

// A name's own number, so that each variable moves in its own way.
std::uint32_t spread(const std::string& text) {
  // Each byte is mixed in by xor and multiplication, and the unsigned product wraps at 32 bits.
  // Periods, live values and seeded history all depend on this result, so other constants would
  // change them together.
  std::uint32_t h = 2166136261U;
  for (const char ch : text) {
    // Where char is signed, a byte above 127, as in an accented UTF-8 letter, would be
    // sign-extended without this cast, and the result would differ between platforms.
    h ^= static_cast<unsigned char>(ch);
    h *= 16777619U;
  }
  return h;
}

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

constexpr std::array<const char*, 4> kCycleStates = {"In lavorazione", "In pausa", "Attesa materiale",
                                                     "Cambio formato"};

// A variable reads anew every one or two seconds.
std::int64_t period_ms(std::uint32_t machine_id, const std::string& name) {
  // Adding the machine id makes neighbours differ: if machine 4 reads a name every 1000 ms,
  // machine 5 reads the same name every 2000 ms. The sum may wrap at 32 bits without changing its
  // parity.
  return (spread(name) + machine_id) % 2 == 0 ? 1000 : 2000;
}

// What a machine's variable reads at a tick: counters rise, states cycle, measures wander around a base.
std::string reading(std::uint32_t machine_id, const std::string& name, std::int64_t tick) {
  // Mixing in the machine id lets two machines with the same variable name show different values.
  const std::uint32_t h = spread(name) ^ (machine_id * 2654435761U);
  // The name's prefix decides the kind of value. This counter runs from 1000 to 1000999, then
  // starts again.
  if (starts_with(name, "Pezzi")) return std::to_string(1000 + tick % 1000000);
  if (starts_with(name, "Stato") || starts_with(name, "Fase")) {
    // A state lasts three ticks because tick / 3 is a whole division: ticks 0 to 2 share one, tick
    // 3 moves to the next. h only shifts where the cycle starts.
    return kCycleStates.at(static_cast<std::size_t>((tick / 3 + h) % kCycleStates.size()));
  }
  // Counting in tenths avoids floating point. The base is 200 to 1999 and the swing 0 to 39,
  // moving on by 7 a tick: with h = 5, tick 0 gives 205 + 5 = 210, printed "21,0", and tick 1
  // gives 205 + 12 = 217, printed "21,7".
  const std::int64_t tenths = static_cast<std::int64_t>(200 + h % 1800) + (tick * 7 + h) % 40;
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

}  // namespace

// Names are compared trimmed, so "Peso" and " Peso " clash, while letter case still tells names
// apart. An empty list is valid. Trimming serves the comparison only; the caller's strings stay as
// they are.
bool valid_variable_names(const std::vector<std::string>& names) {
  std::set<std::string> seen;
  for (const std::string& name : names) {
    const std::string t = trimmed(name);
    if (t.empty() || !seen.insert(t).second) return false;
  }
  return true;
}

std::vector<Plant> MachineStore::plants() const {
  Statement q(db_.sql(), "SELECT id, location_id, name FROM plants ORDER BY id");
  std::vector<Plant> out;
  while (q.executeStep())
    out.push_back({ids::of(q.getColumn(0)), ids::of(q.getColumn(1)), q.getColumn(2).getString()});
  return out;
}

std::optional<Plant> MachineStore::plant(std::uint32_t id) const {
  Statement q(db_.sql(), "SELECT id, location_id, name FROM plants WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return Plant{ids::of(q.getColumn(0)), ids::of(q.getColumn(1)), q.getColumn(2).getString()};
}

std::optional<std::uint32_t> MachineStore::plant_location(std::uint32_t plant_id) const {
  const auto p = plant(plant_id);
  if (!p) return std::nullopt;
  return p->location_id;
}

// Two queries joined here by machine id replace one query for the variables of each machine.
std::vector<Machine> MachineStore::machines() const {
  std::map<std::uint32_t, std::vector<std::string>> variables;
  Statement v(db_.sql(), "SELECT machine_id, name FROM machine_variables ORDER BY machine_id, position");
  while (v.executeStep()) variables[ids::of(v.getColumn(0))].push_back(v.getColumn(1).getString());
  Statement q(db_.sql(), "SELECT id, plant_id, name FROM machines ORDER BY id");
  std::vector<Machine> out;
  while (q.executeStep()) {
    const std::uint32_t id = ids::of(q.getColumn(0));
    // Indexing the map gives an empty list for a machine without variables.
    out.push_back({id, ids::of(q.getColumn(1)), q.getColumn(2).getString(), variables[id]});
  }
  return out;
}

std::optional<Machine> MachineStore::machine(std::uint32_t id) const {
  Statement q(db_.sql(), "SELECT id, plant_id, name FROM machines WHERE id = ?");
  ids::bind(q, 1, id);
  if (!q.executeStep()) return std::nullopt;
  return Machine{id, ids::of(q.getColumn(1)), q.getColumn(2).getString(), variables_of(db_.sql(), id)};
}

std::vector<PresetSummary> MachineStore::preset_summaries() const {
  Statement q(db_.sql(), "SELECT id, machine_id, name FROM machine_presets ORDER BY id");
  std::vector<PresetSummary> out;
  while (q.executeStep())
    out.push_back({ids::of(q.getColumn(0)), ids::of(q.getColumn(1)), q.getColumn(2).getString()});
  return out;
}

std::vector<Preset> MachineStore::presets(std::uint32_t machine_id) const {
  Statement q(db_.sql(), "SELECT id, name FROM machine_presets WHERE machine_id = ? ORDER BY id");
  ids::bind(q, 1, machine_id);
  Statement v(db_.sql(),
              "SELECT name, value FROM machine_preset_values WHERE preset_id = ? ORDER BY position");
  std::vector<Preset> out;
  while (q.executeStep()) {
    Preset p;
    p.id = ids::of(q.getColumn(0));
    p.machine_id = machine_id;
    p.name = q.getColumn(1).getString();
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so without
    // this the second preset would fail.
    v.reset();
    ids::bind(v, 1, *p.id);
    while (v.executeStep()) p.values.push_back({v.getColumn(0).getString(), v.getColumn(1).getString()});
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<BomPlant> MachineStore::bom_plants(std::uint32_t bom_id) const {
  Statement q(db_.sql(), "SELECT position, plant_id FROM bom_plants WHERE bom_id = ? ORDER BY position");
  ids::bind(q, 1, bom_id);
  Statement p(
      db_.sql(),
      "SELECT preset_id FROM bom_plant_presets WHERE bom_id = ? AND plant_position = ? ORDER BY position");
  std::vector<BomPlant> out;
  while (q.executeStep()) {
    BomPlant entry{ids::of(q.getColumn(1)), {}};
    p.reset();
    ids::bind(p, 1, bom_id);
    // Presets are tied to the plant's position in the bom, not to its id, so a plant listed twice
    // would keep two separate preset lists.
    p.bind(2, q.getColumn(0).getInt64());
    while (p.executeStep()) entry.preset_ids.push_back(ids::of(p.getColumn(0)));
    out.push_back(std::move(entry));
  }
  return out;
}

LiveState MachineStore::live(std::int64_t now_ms) const {
  LiveState state;
  Statement links(db_.sql(), "SELECT machine_id, status FROM machine_links ORDER BY machine_id");
  while (links.executeStep())
    state.machines.push_back({ids::of(links.getColumn(0)), links.getColumn(1).getInt64()});
  // Defined variables first, then the signals the definition does not list.
  Statement names(db_.sql(),
                  "SELECT machine_id, name FROM ("
                  " SELECT machine_id, name, 0 AS kind, position FROM machine_variables"
                  " UNION ALL SELECT machine_id, name, 1, 0 FROM machine_signals)"
                  " WHERE machine_id IN (SELECT machine_id FROM machine_links)"
                  " ORDER BY machine_id, kind, position, name");
  // The names query admits linked machines only, so each lookup below finds a status that was read
  // above.
  std::map<std::uint32_t, std::int64_t> status;
  for (const MachineLink& link : state.machines) status[link.machine_id] = link.status;
  while (names.executeStep()) {
    const std::uint32_t machine = ids::of(names.getColumn(0));
    const std::string name = names.getColumn(1).getString();
    const std::int64_t period = period_ms(machine, name);
    // A machine that is not online last read its values on the hour.
    const std::int64_t at = status[machine] == 1 ? now_ms : now_ms - now_ms % 3600000;
    // Whole division holds a value for its full period, and tick * period is when that period
    // began: at now_ms 7250500 with a period of 2000, the tick is 3625 and the timestamp 7250000.
    // With a status other than 1 the time first drops to 7200000, giving tick 3600.
    const std::int64_t tick = at / period;
    state.values.push_back({machine, name, reading(machine, name, tick), tick * period});
  }
  return state;
}

std::vector<Alarm> MachineStore::alarms(std::uint32_t machine_id, std::int64_t now_ms) const {
  Statement q(db_.sql(),
              "SELECT name, period_seconds FROM machine_alarms WHERE machine_id = ? ORDER BY name");
  ids::bind(q, 1, machine_id);
  std::vector<Alarm> out;
  while (q.executeStep()) {
    const std::int64_t period = q.getColumn(1).getInt64();
    // An alarm is active for one period and quiet for the next, counted from time zero: with 30
    // seconds, 45000 ms falls in period 1 and is quiet, 60000 ms falls in period 2 and is active.
    out.push_back({q.getColumn(0).getString(), (now_ms / 1000 / period) % 2 == 0});
  }
  return out;
}

// Pages run from the newest row to older ones. The cursor is exclusive, so passing the id of the
// last row received continues right below it, and rows added meanwhile with higher ids do not
// shift the pages.
HistoryPage MachineStore::history(std::uint32_t machine_id, std::optional<std::uint64_t> cursor,
                                  const std::string& filter) const {
  // instr() takes the filter as it is: quotes, "%" and "_" are plain characters.
  Statement q(db_.sql(),
              "SELECT id, name, value, recorded_at_ms, elapsed_seconds, fault FROM machine_history"
              " WHERE machine_id = ?1 AND (?2 IS NULL OR id < ?2)"
              " AND (?3 = '' OR instr(lower(name), lower(?3)) > 0 OR instr(lower(value), lower(?3)) > 0)"
              " ORDER BY id DESC LIMIT ?4");
  ids::bind(q, 1, machine_id);
  if (cursor) {
    // A cursor beyond the signed range would turn negative in the cast and match no positive id;
    // clamped, it starts from the newest row.
    q.bind(2, static_cast<std::int64_t>(std::min<std::uint64_t>(*cursor, INT64_MAX)));
  } else {
    q.bind(2);
  }
  q.bind(3, filter);
  // One row more than a page is requested. It is not returned; its presence alone sets has_more,
  // which spares a separate count.
  q.bind(4, static_cast<std::int64_t>(kHistoryPageRows + 1));
  HistoryPage page;
  while (q.executeStep()) {
    if (page.rows.size() == kHistoryPageRows) {
      page.has_more = true;
      break;
    }
    page.rows.push_back({static_cast<std::uint64_t>(q.getColumn(0).getInt64()), q.getColumn(1).getString(),
                         q.getColumn(2).getString(), q.getColumn(3).getInt64(),
                         static_cast<std::uint32_t>(q.getColumn(4).getInt64()),
                         q.getColumn(5).getInt() != 0});
  }
  return page;
}

std::vector<LoggingSetting> MachineStore::logging(std::uint32_t machine_id) const {
  Statement q(
      db_.sql(),
      "SELECT variable, mode, interval_seconds FROM machine_logging WHERE machine_id = ? ORDER BY variable");
  ids::bind(q, 1, machine_id);
  std::vector<LoggingSetting> out;
  while (q.executeStep()) {
    out.push_back({q.getColumn(0).getString(), static_cast<std::uint32_t>(q.getColumn(1).getInt64()),
                   static_cast<std::uint32_t>(q.getColumn(2).getInt64())});
  }
  return out;
}

std::uint32_t MachineStore::save_plant(std::optional<std::uint32_t> id, std::uint32_t location_id,
                                       const std::string& name, const LocationCheck& location_known) {
  // The checks run in the same transaction as the write, and the first to fail decides the
  // message. The location is checked through the caller's callback. Both returns in the lambda
  // must have the same type, since write deduces its result from them.
  return db_.write([&] {
    if (blank(name)) throw Refusal{"Il nome dell'impianto è obbligatorio."};
    if (!location_known(location_id)) not_found("Ubicazione", location_id, true);
    if (id) {
      if (!plant_exists(db_.sql(), *id)) not_found("Impianto", *id);
      Statement q(db_.sql(), "UPDATE plants SET location_id = ?, name = ? WHERE id = ?");
      ids::bind(q, 1, location_id);
      q.bind(2, name);
      ids::bind(q, 3, *id);
      q.exec();
      return *id;
    }
    Statement q(db_.sql(), "INSERT INTO plants (location_id, name) VALUES (?, ?)");
    ids::bind(q, 1, location_id);
    q.bind(2, name);
    q.exec();
    // This is the connection's latest insert, so it must be read before another one runs.
    return static_cast<std::uint32_t>(db_.sql().getLastInsertRowid());
  });
}

std::uint32_t MachineStore::save_machine(std::optional<std::uint32_t> id, std::uint32_t plant_id,
                                         const std::string& name,
                                         const std::vector<std::string>& variable_names) {
  return db_.write([&] {
    if (blank(name)) throw Refusal{"Il nome della macchina è obbligatorio."};
    // Checked before any statement changes a row, so a bad list leaves the stored variables alone.
    if (!valid_variable_names(variable_names))
      throw Refusal{"Inserisci nomi di variabile non vuoti e senza duplicati."};
    if (!plant_exists(db_.sql(), plant_id)) not_found("Impianto", plant_id);
    std::uint32_t machine = 0;
    if (id) {
      if (!machine_exists(db_.sql(), *id)) not_found("Macchina", *id, true);
      Statement q(db_.sql(), "UPDATE machines SET plant_id = ?, name = ? WHERE id = ?");
      ids::bind(q, 1, plant_id);
      q.bind(2, name);
      ids::bind(q, 3, *id);
      q.exec();
      machine = *id;
      // The variables are replaced as a whole: names left out of the new list go, and the rest get
      // new positions from 0. An empty list leaves the machine without variables.
      Statement clear(db_.sql(), "DELETE FROM machine_variables WHERE machine_id = ?");
      ids::bind(clear, 1, machine);
      clear.exec();
    } else {
      Statement q(db_.sql(), "INSERT INTO machines (plant_id, name) VALUES (?, ?)");
      ids::bind(q, 1, plant_id);
      q.bind(2, name);
      q.exec();
      machine = static_cast<std::uint32_t>(db_.sql().getLastInsertRowid());
    }
    Statement add(db_.sql(), "INSERT INTO machine_variables (machine_id, position, name) VALUES (?, ?, ?)");
    for (std::size_t i = 0; i < variable_names.size(); ++i) {
      add.reset();
      ids::bind(add, 1, machine);
      add.bind(2, static_cast<std::int64_t>(i));
      add.bind(3, variable_names[i]);
      add.exec();
    }
    return machine;
  });
}

void MachineStore::delete_machine(std::uint32_t id) {
  db_.write([&] {
    Statement q(db_.sql(), "DELETE FROM machines WHERE id = ?");
    ids::bind(q, 1, id);
    // exec returns the number of rows deleted, so 0 means the id was unknown. If a foreign key
    // stops the delete instead, write turns that failure into its own Refusal.
    if (q.exec() == 0) not_found("Macchina", id, true);
  });
}

std::uint32_t MachineStore::save_preset(const Preset& preset) {
  return db_.write([&] {
    if (blank(preset.name)) throw Refusal{"Il nome della configurazione è obbligatorio."};
    if (!machine_exists(db_.sql(), preset.machine_id)) not_found("Macchina", preset.machine_id, true);
    std::uint32_t id = 0;
    if (preset.id) {
      // The machine id in the condition keeps a preset with its machine: an id that belongs to
      // another one matches no row and is refused before any value is cleared. SQLite counts
      // matched rows even if the name is unchanged, so saving the same name again is not mistaken
      // for a missing preset.
      Statement q(db_.sql(), "UPDATE machine_presets SET name = ? WHERE id = ? AND machine_id = ?");
      q.bind(1, preset.name);
      ids::bind(q, 2, *preset.id);
      ids::bind(q, 3, preset.machine_id);
      if (q.exec() == 0) not_found("Configurazione", *preset.id, true);
      id = *preset.id;
      Statement clear(db_.sql(), "DELETE FROM machine_preset_values WHERE preset_id = ?");
      ids::bind(clear, 1, id);
      clear.exec();
    } else {
      Statement q(db_.sql(), "INSERT INTO machine_presets (machine_id, name) VALUES (?, ?)");
      ids::bind(q, 1, preset.machine_id);
      q.bind(2, preset.name);
      q.exec();
      id = static_cast<std::uint32_t>(db_.sql().getLastInsertRowid());
    }
    // New and existing presets meet here; the old values of an existing one are already gone, so
    // positions can start at 0 again.
    Statement add(db_.sql(),
                  "INSERT INTO machine_preset_values (preset_id, position, name, value) VALUES (?, ?, ?, ?)");
    for (std::size_t i = 0; i < preset.values.size(); ++i) {
      add.reset();
      ids::bind(add, 1, id);
      add.bind(2, static_cast<std::int64_t>(i));
      add.bind(3, preset.values[i].name);
      add.bind(4, preset.values[i].value);
      add.exec();
    }
    return id;
  });
}

void MachineStore::delete_preset(std::uint32_t machine_id, std::uint32_t preset_id) {
  db_.write([&] {
    Statement q(db_.sql(), "DELETE FROM machine_presets WHERE id = ? AND machine_id = ?");
    ids::bind(q, 1, preset_id);
    ids::bind(q, 2, machine_id);
    if (q.exec() == 0) not_found("Configurazione", preset_id, true);
  });
}

// Replaces the bom's whole list, and an empty one leaves it without plants. The ids are not looked
// up first; a foreign key that refuses one reaches the client as the general linked-record
// message, without the id.
void MachineStore::save_bom_plants(std::uint32_t bom_id, const std::vector<BomPlant>& plants) {
  db_.write([&] {
    Statement clear(db_.sql(), "DELETE FROM bom_plants WHERE bom_id = ?");
    ids::bind(clear, 1, bom_id);
    clear.exec();
    Statement plant(db_.sql(), "INSERT INTO bom_plants (bom_id, position, plant_id) VALUES (?, ?, ?)");
    Statement preset(
        db_.sql(),
        "INSERT INTO bom_plant_presets (bom_id, plant_position, position, preset_id) VALUES (?, ?, ?, ?)");
    for (std::size_t i = 0; i < plants.size(); ++i) {
      plant.reset();
      ids::bind(plant, 1, bom_id);
      plant.bind(2, static_cast<std::int64_t>(i));
      ids::bind(plant, 3, plants[i].plant_id);
      plant.exec();
      // The outer index i is written as plant_position, the key by which bom_plants finds these
      // presets again; j keeps their order within the plant.
      for (std::size_t j = 0; j < plants[i].preset_ids.size(); ++j) {
        preset.reset();
        ids::bind(preset, 1, bom_id);
        preset.bind(2, static_cast<std::int64_t>(i));
        preset.bind(3, static_cast<std::int64_t>(j));
        ids::bind(preset, 4, plants[i].preset_ids[j]);
        preset.exec();
      }
    }
  });
}

// The variable needs a name but is not compared with the machine's defined variables, so a setting
// can be saved for a name the definition lacks.
void MachineStore::save_logging(std::uint32_t machine_id, const std::string& variable, std::uint32_t mode,
                                std::uint32_t interval_seconds) {
  db_.write([&] {
    if (!machine_exists(db_.sql(), machine_id)) not_found("Macchina", machine_id, true);
    if (blank(variable)) throw Refusal{"La variabile è obbligatoria."};
    if (mode > 2) throw Refusal{"Modalità di registrazione non valida: " + std::to_string(mode)};
    // The interval counts in mode 2 only, so modes 0 and 1 accept whatever is sent. The message
    // spells out the upper limit, so it has to change together with kMaximumLoggingInterval.
    if (mode == 2 && (interval_seconds < 1 || interval_seconds > kMaximumLoggingInterval))
      throw Refusal{"L'intervallo minimo deve essere compreso tra 1 e 86400 secondi."};
    // One row per machine and variable: a second save overwrites mode and interval. The conflict
    // clause needs a unique key on exactly these two columns, or SQLite rejects the statement.
    Statement q(
        db_.sql(),
        "INSERT INTO machine_logging (machine_id, variable, mode, interval_seconds) VALUES (?, ?, ?, ?)"
        " ON CONFLICT (machine_id, variable) DO UPDATE SET mode = excluded.mode,"
        " interval_seconds = excluded.interval_seconds");
    ids::bind(q, 1, machine_id);
    q.bind(2, variable);
    q.bind(3, static_cast<std::int64_t>(mode));
    // Modes 0 and 1 store 0, so an interval left from an earlier mode 2 does not survive the
    // change.
    q.bind(4, static_cast<std::int64_t>(mode == 2 ? interval_seconds : 0));
    q.exec();
  });
}

// Works on the bare connection and opens no transaction, so grouping the inserts is up to the
// caller. Without a "machine_history" object it adds nothing, and with missing row counts the
// loops have nothing to do.
void seed_machine_history(SQLite::Database& db, const nlohmann::json& document) {
  const auto recipe = document.find("machine_history");
  if (recipe == document.end() || !recipe->is_object()) return;
  const std::int64_t start = recipe->value("start_ms", std::int64_t{0});
  // At least one second, so that times within a machine always move forward.
  const std::int64_t step = std::max<std::int64_t>(1, recipe->value("step_seconds", std::int64_t{60}));
  const std::int64_t per_machine = recipe->value("rows_per_machine", std::int64_t{0});
  const std::int64_t fault_every = recipe->value("fault_every", std::int64_t{0});
  std::uint32_t large_machine = 0;
  std::int64_t large_rows = 0;
  // One machine can have its own row count, which replaces rows_per_machine for it instead of
  // adding to it.
  if (const auto large = recipe->find("large"); large != recipe->end() && large->is_object()) {
    large_machine = large->value("machine_id", 0U);
    large_rows = large->value("rows", std::int64_t{0});
  }
  Statement machines(db, "SELECT id FROM machines ORDER BY id");
  std::vector<std::uint32_t> ids_in_order;
  while (machines.executeStep()) ids_in_order.push_back(ids::of(machines.getColumn(0)));
  Statement add(
      db,
      "INSERT INTO machine_history (machine_id, name, value, recorded_at_ms, elapsed_seconds, fault)"
      " VALUES (?, ?, ?, ?, ?, ?)");
  // Rows go in oldest first, so that a higher id is a later reading.
  for (const std::uint32_t machine : ids_in_order) {
    const std::vector<std::string> names = variables_of(db, machine);
    // Without variables there is nothing to record, and the modulo below would divide by zero.
    if (names.empty()) continue;
    const std::int64_t rows = machine == large_machine ? large_rows : per_machine;
    // Counts back from start_ms, which is itself never reached: with start 1000000, a step of 60
    // and 10 rows, the first row is at 400000 and the last at 940000.
    const std::int64_t first = start - rows * step * 1000;
    for (std::int64_t i = 0; i < rows; ++i) {
      // Rows take the variables in turn, so with three names, rows 0, 3 and 6 belong to the first.
      const std::string& name = names[static_cast<std::size_t>(i) % names.size()];
      // Faults close each group: with fault_every 5 they fall on rows 4, 9 and 14. Zero or less
      // turns them off, and the test before && also prevents a division by zero.
      const bool fault = fault_every > 0 && i % fault_every == fault_every - 1;
      add.reset();
      ids::bind(add, 1, machine);
      add.bind(2, name);
      // The tick is the row's index, not its time, so these values do not continue into those that
      // live computes. A fault has no value.
      add.bind(3, fault ? std::string() : reading(machine, name, i));
      add.bind(4, first + i * step * 1000);
      // The time since the same variable's previous row: with a step of 60 and three names, 180
      // seconds. The first rows carry it too, though nothing precedes them.
      add.bind(5, step * static_cast<std::int64_t>(names.size()));
      add.bind(6, fault ? 1 : 0);
      add.exec();
    }
  }
}

}  // namespace peer::store
