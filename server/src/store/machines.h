#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/database.h"

// The machines area's records: plants at stock locations, their machines (a name and ordered variable
// names), presets (a value per variable), logging settings, the plants and presets chosen for each bill
// of materials, and what the simulated machines report (connection state, values, alarms, history).
// Lists keep id order. Mutations run in one transaction each and throw Refusal with the client's
// message. Locations, articles and bills are other areas' records: callers check them and say so.
namespace peer::store {

struct Plant {
  std::uint32_t id = 0;
  std::uint32_t location_id = 0;
  std::string name;
};

struct Machine {
  std::uint32_t id = 0;
  std::uint32_t plant_id = 0;
  std::string name;
  std::vector<std::string> variable_names;  // in the order the user gave them
};

struct PresetValue {
  std::string name;  // a variable name
  std::string value;
};

struct Preset {
  std::optional<std::uint32_t> id;  // none for a preset not yet stored
  std::uint32_t machine_id = 0;
  std::string name;
  std::vector<PresetValue> values;
};

struct PresetSummary {
  std::uint32_t id = 0;
  std::uint32_t machine_id = 0;
  std::string name;
};

struct LoggingSetting {
  std::string variable;
  std::uint32_t mode = 0;              // 0 not recorded, 1 every change, 2 changes at a minimum interval
  std::uint32_t interval_seconds = 0;  // 0 unless mode 2
};

// One plant a bill may be produced on, with the presets chosen for its machines.
struct BomPlant {
  std::uint32_t plant_id = 0;
  std::vector<std::uint32_t> preset_ids;
};

struct MachineLink {
  std::uint32_t machine_id = 0;
  std::int64_t status = 0;  // 1 online, anything else offline
};

struct LiveValue {
  std::uint32_t machine_id = 0;
  std::string name;
  std::string value;
  std::int64_t read_at_ms = 0;
};

struct LiveState {
  std::vector<MachineLink> machines;  // the machines ever heard from
  std::vector<LiveValue> values;
};

struct Alarm {
  std::string name;
  bool active = false;
};

struct HistoryRow {
  std::uint64_t id = 0;
  std::string name, value;
  std::int64_t recorded_at_ms = 0;
  std::uint32_t elapsed_seconds = 0;
  bool fault = false;
};

struct HistoryPage {
  std::vector<HistoryRow> rows;  // newest first
  bool has_more = false;         // older rows exist beyond the page
};

inline constexpr std::size_t kHistoryPageRows = 50;
inline constexpr std::uint32_t kMaximumLoggingInterval = 86400;

// Whether a location id names a stock location (the settings area's registry).
using LocationCheck = std::function<bool(std::uint32_t)>;

class MachineStore {
 public:
  explicit MachineStore(Database& db) : db_(db) {}

  // The lookups other areas use (production reads a plant, its location and a bill's plants).
  [[nodiscard]] std::vector<Plant> plants() const;
  [[nodiscard]] std::optional<Plant> plant(std::uint32_t id) const;
  [[nodiscard]] std::optional<std::uint32_t> plant_location(std::uint32_t plant_id) const;
  [[nodiscard]] std::vector<Machine> machines() const;
  [[nodiscard]] std::optional<Machine> machine(std::uint32_t id) const;
  [[nodiscard]] std::vector<PresetSummary> preset_summaries() const;
  [[nodiscard]] std::vector<Preset> presets(std::uint32_t machine_id) const;
  // The plants configured for a bill, in their order, as saved (a plant or preset may be gone since).
  [[nodiscard]] std::vector<BomPlant> bom_plants(std::uint32_t bom_id) const;

  // What the machines report at the time `now_ms` (epoch ms).
  [[nodiscard]] LiveState live(std::int64_t now_ms) const;
  [[nodiscard]] std::vector<Alarm> alarms(std::uint32_t machine_id, std::int64_t now_ms) const;
  // The newest page, or the page of rows older than `cursor`; `filter` keeps the rows whose variable or
  // value contains it, ASCII letters compared without case (empty keeps all).
  [[nodiscard]] HistoryPage history(std::uint32_t machine_id, std::optional<std::uint64_t> cursor,
                                    const std::string& filter) const;
  [[nodiscard]] std::vector<LoggingSetting> logging(std::uint32_t machine_id) const;

  // Id none creates; the new or changed id is returned.
  std::uint32_t save_plant(std::optional<std::uint32_t> id, std::uint32_t location_id,
                           const std::string& name, const LocationCheck& location_known);
  std::uint32_t save_machine(std::optional<std::uint32_t> id, std::uint32_t plant_id, const std::string& name,
                             const std::vector<std::string>& variable_names);
  // Takes the machine's presets, settings and history with it.
  void delete_machine(std::uint32_t id);
  std::uint32_t save_preset(const Preset& preset);
  void delete_preset(std::uint32_t machine_id, std::uint32_t preset_id);
  // Replaces a bill's plants; the caller has checked the bill. Plants and presets are stored as sent.
  void save_bom_plants(std::uint32_t bom_id, const std::vector<BomPlant>& plants);
  void save_logging(std::uint32_t machine_id, const std::string& variable, std::uint32_t mode,
                    std::uint32_t interval_seconds);

 private:
  Database& db_;
};

// The screen's rule for a machine's variables: every trimmed name non-empty and all of them different.
[[nodiscard]] bool valid_variable_names(const std::vector<std::string>& names);

// Writes the value history of the data set's "machine_history" recipe into a freshly seeded store:
// {start_ms, step_seconds, rows_per_machine, large: {machine_id, rows}, fault_every}. No recipe: none.
void seed_machine_history(SQLite::Database& db, const nlohmann::json& document);

}  // namespace peer::store
