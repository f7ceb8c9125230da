/*
 * Answers the calls about plants, machines, presets, alarms, history, logging and the machine
 * setup of an article's bills. Each function reads its arguments by position and works through
 * stores created for that call on the shared database. Reads turn store rows into JSON; writes go
 * through change, which runs the store work and announces it on the given domains. Permissions are
 * attached at registration and not checked in the functions. The only state kept here is constant:
 * flag lists and domain lists.
 */
#include "areas/machines/handlers.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "service/lookups_rows.h"
#include "service/wire_time.h"
#include "store/articles.h"
#include "store/machines.h"
#include "store/registries.h"

namespace peer::areas {

namespace {

using service::CallContext;
using service::json;
using service::Outcome;
using service::Permission;
using service::lookup_rows::not_found;
using service::lookup_rows::some_id;

// The domain announced by each change in this group except logging. Plant changes add a second
// one.
constexpr const char* kDomain = "machine-configuration";
constexpr const char* kConfigure = "impianti.CONFIGURAZIONE_MACCHINE";
// An article flag, not a plant flag: it guards the bill configuration and also opens the catalog.
constexpr const char* kBomConfiguration = "articoli.CONFIGURAZIONE_MACCHINARI_DISTINTA_BASE";

// Every flag of `impianti`: the machine windows open with any of them.
const std::vector<std::string>& plant_flags() {
  // A new plant flag must be added here too, or users who hold no other one cannot open the
  // real-time status or the catalog.
  static const std::vector<std::string> flags = {"impianti.ALLARMI_VIEW",
                                                 "impianti.AUTOMAZIONE_MANAGE",
                                                 "impianti.AUTOMAZIONE_VIEW",
                                                 kConfigure,
                                                 "impianti.CONFIGURAZIONI_VIEW",
                                                 "impianti.FORMS_USE",
                                                 "impianti.FORMS_VIEW",
                                                 "impianti.LOGGING_MANAGE",
                                                 "impianti.PLUGIN_CONFIGURATION_MANAGE",
                                                 "impianti.PLUGIN_CONFIGURATION_VIEW",
                                                 "impianti.PLUGIN_DISCOVER",
                                                 "impianti.PLUGIN_MANAGE",
                                                 "impianti.PLUGIN_VIEW",
                                                 "impianti.PROTOCOL_INVOKE",
                                                 "impianti.PROTOCOL_READ",
                                                 "impianti.PROTOCOL_WRITE",
                                                 "impianti.SCRIPT_CONSOLE_USE",
                                                 "impianti.SCRIPT_LOG_VIEW",
                                                 "impianti.SCRIPT_MANAGE",
                                                 "impianti.SCRIPT_VIEW",
                                                 "impianti.STORICO_VIEW",
                                                 "impianti.VARIABILI_VIEW",
                                                 "impianti.VIEW"};
  return flags;
}

Permission any_plant_flag() { return Permission{plant_flags()}; }

// The catalog also serves the per-article configuration, which needs no plant flag.
Permission catalog_readers() {
  // Works on a copy, so the added article flag does not leak into the shared plant list or into
  // the permission of the real-time status.
  Permission p = any_plant_flag();
  p.any_of.emplace_back(kBomConfiguration);
  return p;
}

// Holding one of the listed flags is enough. The list is taken by value so it can be moved into
// the permission.
Permission any_of(std::vector<std::string> flags) { return Permission{std::move(flags)}; }

// Throws when the argument is absent or is text or null. In the delete calls this happens before
// the store method runs.
std::uint32_t u32_at(const CallContext& c, std::size_t index) {
  return c.arguments.at(index).get<std::uint32_t>();
}

// A stored change is announced from the acting user on `domains`; a refusal writes nothing.
template <typename F>
Outcome change(CallContext& c, const std::vector<std::string>& domains, F&& mutate) {
  return service::lookup_rows::stored_change_on(c, domains, std::forward<F>(mutate));
}

const std::vector<std::string> kMachineChange = {kDomain};
// Plants also fill a select that every user can load through get_plants, so their changes reach a
// second domain. Machine and preset changes announce the first alone.
const std::vector<std::string> kPlantChange = {kDomain, "select-data"};

// --- reads ---
// A machine's own reads answer nothing for a machine that is gone: a window may still ask about one
// deleted a moment ago, before its catalog says so, and its page empties without a notice.

json location_rows(store::Database& db) {
  json rows = json::array();
  for (const store::LabelRow& r : store::registries::simple(db, store::SimpleRegistry::locations))
    rows.push_back({{"0", r.id}, {"1", r.value}});
  return rows;
}

// Returns flat lists that the caller joins by id: a preset names its machine, a machine its plant,
// and a plant its location. Presets come as summaries without their values; get_presets delivers
// those for one machine.
Outcome get_catalog(CallContext& c) {
  const store::MachineStore machines(*c.app.db);
  json plants = json::array();
  for (const store::Plant& p : machines.plants())
    plants.push_back({{"id", p.id}, {"location_id", p.location_id}, {"name", p.name}});
  json records = json::array();
  for (const store::Machine& m : machines.machines()) {
    records.push_back(
        {{"id", m.id}, {"plant_id", m.plant_id}, {"name", m.name}, {"variable_names", m.variable_names}});
  }
  json presets = json::array();
  for (const store::PresetSummary& p : machines.preset_summaries())
    presets.push_back({{"id", p.id}, {"machine_id", p.machine_id}, {"name", p.name}});
  return Outcome::value(c.endpoint, {{"plants", plants},
                                     {"machines", records},
                                     {"presets", presets},
                                     {"locations", location_rows(*c.app.db)}});
}

Outcome get_plants(CallContext& c) {
  json rows = json::array();
  for (const store::Plant& p : store::MachineStore(*c.app.db).plants())
    rows.push_back({{"0", p.id}, {"1", p.name}});
  return Outcome::value(c.endpoint, rows);
}

// Joins the live state, taken at the current time, with the stored machines. Links and values come
// from the live state, while names and plants come from the store.
Outcome get_real_time_status(CallContext& c) {
  const store::MachineStore store(*c.app.db);
  const store::LiveState state = store.live(c.app.now_ms());
  // Indexed by machine id, so each link below finds its plant and name without scanning the list.
  // Machines are moved in to spare copying their variable names.
  std::map<std::uint32_t, store::Machine> known;
  for (store::Machine& m : store.machines()) known.emplace(m.id, std::move(m));
  json plants = json::array();
  for (const store::Plant& p : store.plants()) plants.push_back({{"0", p.id}, {"1", p.name}});
  json machines = json::array();
  // A link may name a machine that is not stored. It still gets its row, with plant 0 and an empty
  // name: link 9 without a machine 9 gives "0" as 9, "1" as 0 and "3" as "".
  for (const store::MachineLink& link : state.machines) {
    const auto m = known.find(link.machine_id);
    machines.push_back({{"0", link.machine_id},
                        {"1", m == known.end() ? 0 : m->second.plant_id},
                        {"2", link.status},
                        {"3", m == known.end() ? std::string() : m->second.name}});
  }
  json variables = json::array();
  for (const store::LiveValue& v : state.values) {
    variables.push_back(
        {{"0", v.machine_id}, {"1", v.name}, {"2", v.value}, {"3", service::wire_date_time(v.read_at_ms)}});
  }
  return Outcome::value(c.endpoint, {{"plants", plants}, {"machines", machines}, {"variables", variables}});
}

// The shape that save_preset reads back: the same keys, with each value as a pair of name and
// text.
json preset_record(const store::Preset& p) {
  json values = json::array();
  for (const store::PresetValue& v : p.values) values.push_back({{"name", v.name}, {"value", v.value}});
  return {{"id", service::lookup_rows::optional_id(p.id)},
          {"machine_id", p.machine_id},
          {"name", p.name},
          {"values", values}};
}

Outcome get_presets(CallContext& c) {
  const std::uint32_t machine = u32_at(c, 0);
  const store::MachineStore store(*c.app.db);
  json rows = json::array();
  if (!store.machine(machine)) return Outcome::value(c.endpoint, rows);
  for (const store::Preset& p : store.presets(machine)) rows.push_back(preset_record(p));
  return Outcome::value(c.endpoint, rows);
}

// Lists each bill of the article with its plants and the presets chosen there. Unlike the machine
// reads, an unknown article is answered as not found.
Outcome get_article_configuration(CallContext& c) {
  const std::uint32_t article = u32_at(c, 0);
  const store::ArticleStore articles(*c.app.db);
  const auto summary = articles.summary(article);
  if (!summary) return not_found("Articolo", article);
  const store::MachineStore machines(*c.app.db);
  json boms = json::array();
  for (const store::Bom& bill : articles.bills(article)) {
    // Made anew for each bill, since the plants are looked up by bill. A bill without configured
    // plants keeps its row, with an empty array.
    json plants = json::array();
    for (const store::BomPlant& entry : machines.bom_plants(*bill.id))
      plants.push_back({{"plant_id", entry.plant_id}, {"preset_ids", entry.preset_ids}});
    boms.push_back({{"id", *bill.id}, {"name", bill.description}, {"plants", plants}});
  }
  return Outcome::value(c.endpoint, {{"article_id", article},
                                     {"code", summary->code},
                                     {"description", summary->description},
                                     {"boms", boms}});
}

Outcome get_alarms(CallContext& c) {
  const std::uint32_t machine = u32_at(c, 0);
  const store::MachineStore store(*c.app.db);
  json rows = json::array();
  if (!store.machine(machine)) return Outcome::value(c.endpoint, rows);
  // The store gets the current time, so the active marks are those of this call and not of an
  // earlier one.
  for (const store::Alarm& a : store.alarms(machine, c.app.now_ms()))
    rows.push_back({{"name", a.name}, {"active", a.active}});
  return Outcome::value(c.endpoint, rows);
}

Outcome get_history(CallContext& c) {
  const std::uint32_t machine = u32_at(c, 0);
  const json& cursor = c.arguments.at(1);
  // The optional cursor arrives as a tagged object: variant "Some" with value 420 sets it to 420.
  // A null, or an object with another variant, leaves it empty.
  std::optional<std::uint64_t> from;
  // is_object must come first, because value() throws on JSON that is not an object.
  if (cursor.is_object() && cursor.value("variant", std::string()) == "Some")
    from = cursor.at("value").get<std::uint64_t>();
  const store::MachineStore store(*c.app.db);
  // Both keys are present even for a machine that is gone, so the caller reads one shape in either
  // case.
  if (!store.machine(machine))
    return Outcome::value(c.endpoint, {{"rows", json::array()}, {"has_more", false}});
  // The cursor and the third argument, a text, are handed on as they came; the page itself says
  // whether more rows follow.
  const store::HistoryPage page = store.history(machine, from, c.arguments.at(2).get<std::string>());
  json rows = json::array();
  for (const store::HistoryRow& r : page.rows) {
    rows.push_back({{"id", r.id},
                    {"name", r.name},
                    {"value", r.value},
                    {"recorded_at", service::wire_date_time(r.recorded_at_ms)},
                    {"elapsed_seconds", r.elapsed_seconds},
                    {"fault", r.fault}});
  }
  return Outcome::value(c.endpoint, {{"rows", rows}, {"has_more", page.has_more}});
}

// The result is a JSON text inside the message, not a JSON array, hence the dump() on both exits.
// A machine that is gone yields the text "[]". The keys inside that text are part of its format,
// including the camel-case intervalSeconds.
Outcome get_logging(CallContext& c) {
  const std::uint32_t machine = u32_at(c, 0);
  const store::MachineStore store(*c.app.db);
  json entries = json::array();
  if (!store.machine(machine)) return Outcome::value(c.endpoint, entries.dump());
  for (const store::LoggingSetting& s : store.logging(machine)) {
    entries.push_back({{"variable", s.variable}, {"mode", s.mode}, {"intervalSeconds", s.interval_seconds}});
  }
  return Outcome::value(c.endpoint, entries.dump());
}

// --- changes ---

Outcome save_plant(CallContext& c) {
  return change(c, kPlantChange, [&] {
    const json& draft = c.arguments.at(0);
    store::Database& db = *c.app.db;
    // Locations belong to the registries, so the machine store is handed a check to call instead
    // of reading them itself. The lambda refers to the local db and is used within this call.
    store::MachineStore(db).save_plant(
        some_id(draft.at("id")), draft.at("location_id").get<std::uint32_t>(),
        draft.at("name").get<std::string>(), [&](std::uint32_t location) {
          return store::registries::simple_entry(db, store::SimpleRegistry::locations, location).has_value();
        });
  });
}

Outcome save_machine(CallContext& c) {
  // The draft is unpacked before save_machine is entered, so a missing key or a variable name that
  // is not a string throws with nothing stored.
  return change(c, kMachineChange, [&] {
    const json& draft = c.arguments.at(0);
    store::MachineStore(*c.app.db).save_machine(
        some_id(draft.at("id")), draft.at("plant_id").get<std::uint32_t>(),
        draft.at("name").get<std::string>(), draft.at("variable_names").get<std::vector<std::string>>());
  });
}

Outcome delete_machine(CallContext& c) {
  return change(c, kMachineChange, [&] { store::MachineStore(*c.app.db).delete_machine(u32_at(c, 0)); });
}

// Builds the whole preset first and saves it in one call. Values must arrive as text: a value of
// "12" is accepted, while the number 12 throws.
Outcome save_preset(CallContext& c) {
  return change(c, kMachineChange, [&] {
    const json& record = c.arguments.at(0);
    store::Preset preset;
    preset.id = some_id(record.at("id"));
    preset.machine_id = record.at("machine_id").get<std::uint32_t>();
    preset.name = record.at("name").get<std::string>();
    for (const json& v : record.at("values"))
      preset.values.push_back({v.at("name").get<std::string>(), v.at("value").get<std::string>()});
    store::MachineStore(*c.app.db).save_preset(preset);
  });
}

Outcome delete_preset(CallContext& c) {
  // Both arguments are plain numbers, so swapping them would compile and pass unnoticed here; keep
  // the order of the call.
  return change(c, kMachineChange,
                [&] { store::MachineStore(*c.app.db).delete_preset(u32_at(c, 0), u32_at(c, 1)); });
}

// Checks the article, then the bill, then unpacks the plants, and calls the store last. A refusal
// or a malformed entry therefore ends the call before anything is saved.
Outcome save_bom_configuration(CallContext& c) {
  return change(c, kMachineChange, [&] {
    const std::uint32_t article = u32_at(c, 0);
    const std::uint32_t bom = u32_at(c, 1);
    const store::ArticleStore articles(*c.app.db);
    if (!articles.summary(article))
      throw store::Refusal{"Articolo " + std::to_string(article) + " non trovato"};
    const auto bill = articles.bill(bom);
    // One refusal covers a missing bill and a bill of another article. If bill 5 belongs to
    // article 8, a call with article 7 and bill 5 stops here; without the check it would change
    // the setup of article 8.
    if (!bill || bill->article_id != article) {
      throw store::Refusal{"La distinta base " + std::to_string(bom) + " non è dell'articolo " +
                           std::to_string(article)};
    }
    // Keeps the order of the incoming entries. An empty array gives an empty list, which is still
    // passed to the store.
    std::vector<store::BomPlant> plants;
    for (const json& entry : c.arguments.at(2)) {
      plants.push_back({entry.at("plant_id").get<std::uint32_t>(),
                        entry.at("preset_ids").get<std::vector<std::uint32_t>>()});
    }
    store::MachineStore(*c.app.db).save_bom_plants(bom, plants);
  });
}

// Logging settings are read again by the screen that changed them: no event.
Outcome save_logging(CallContext& c) {
  // The braces make an empty domain list. It is a temporary that lives until change returns, which
  // is long enough because change runs to its end here.
  return change(c, {}, [&] {
    store::MachineStore(*c.app.db).save_logging(u32_at(c, 0), c.arguments.at(1).get<std::string>(),
                                                u32_at(c, 2), u32_at(c, 3));
  });
}

}  // namespace

// Changes to plants, machines and presets need kConfigure, while changes to a bill's setup need
// the article flag. Each endpoint name must match what callers send.
void add_machines_handlers(service::Handlers& handlers) {
  using service::flag;
  handlers.add("general::get_impianti", get_plants, service::kEveryUser);
  handlers.add("connessione_macchinari::get_real_time_status", get_real_time_status, any_plant_flag());
  handlers.add("machine_configuration::get_catalog", get_catalog, catalog_readers());
  handlers.add("machine_configuration::save_plant", save_plant, flag(kConfigure));
  handlers.add("machine_configuration::save_machine", save_machine, flag(kConfigure));
  handlers.add("machine_configuration::delete_machine", delete_machine, flag(kConfigure));
  // Viewing presets takes either flag, so a user who may configure machines does not need the
  // viewing flag as well.
  handlers.add("machine_configuration::get_presets", get_presets,
               any_of({kConfigure, "impianti.CONFIGURAZIONI_VIEW"}));
  handlers.add("machine_configuration::save_preset", save_preset, flag(kConfigure));
  handlers.add("machine_configuration::delete_preset", delete_preset, flag(kConfigure));
  handlers.add("machine_configuration::get_article_configuration", get_article_configuration,
               flag(kBomConfiguration));
  handlers.add("machine_configuration::save_bom_configuration", save_bom_configuration,
               flag(kBomConfiguration));
  handlers.add("machine_configuration::get_alarms", get_alarms, flag("impianti.ALLARMI_VIEW"));
  handlers.add("machine_configuration::get_history", get_history, flag("impianti.STORICO_VIEW"));
  // Either flag opens the settings for reading; saving them, below, takes the managing flag.
  handlers.add("machine_configuration::get_logging", get_logging,
               any_of({"impianti.VARIABILI_VIEW", "impianti.LOGGING_MANAGE"}));
  handlers.add("machine_configuration::save_logging", save_logging, flag("impianti.LOGGING_MANAGE"));
}

}  // namespace peer::areas
