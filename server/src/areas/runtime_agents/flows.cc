/*
 * Defines scripted form flows as small state machines over a FlowState. Each Flow pairs a view
 * function, which renders the current form from the state or gives null when there is none to
 * show, with a submit function, which checks an operation and moves the state on. From pending,
 * "start" leads to the form phase, and an accepted submit stores the inputs and leads to the next
 * step or to complete. Refusals are thrown before the state changes, so the session stays where it
 * was. find_flow searches the flows built here first and then those added through register_flow.
 */
#include "areas/runtime_agents/flows.h"

#include <map>
#include <regex>
#include <utility>

#include "store/database.h"

namespace peer::areas::runtime_agents {

namespace {

[[noreturn]] void refuse_operation(const std::string& operation) {
  throw store::Refusal{"Operazione " + operation + " non disponibile"};
}

[[noreturn]] void refuse_input(const std::string& what) {
  throw store::Refusal{"Documento non valido: " + what};
}

const Value& object_input(const Value& input) {
  if (!input.is_object()) refuse_input("atteso un oggetto");
  return input;
}

bool is_integer(const Value& v) { return v.is_number_integer(); }

// An integer member within [low, high]; absent gives `fallback` when there is one.
Value integer_member(const Value& input, const char* name, const char* label, std::int64_t low,
                     std::int64_t high, const Value& fallback = nullptr) {
  // A null member counts as absent. A null fallback marks the member as required, so a caller
  // can't use null as a real default.
  if (!input.contains(name) || input[name].is_null()) {
    if (fallback.is_null()) refuse_input(std::string(label) + " obbligatorio");
    return fallback;
  }
  const Value& v = input[name];
  const bool fits = is_integer(v) &&
                    (v.is_number_unsigned() ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                                            : v.get<std::int64_t>() <= high) &&
                    (v.is_number_unsigned() || v.get<std::int64_t>() >= low);
  if (!fits) refuse_input(std::string(label) + " fuori intervallo");
  return v;
}

std::string text_member(const Value& input, const char* name, const char* label) {
  if (!input.contains(name) || !input[name].is_string() || input[name].get<std::string>().empty())
    refuse_input(std::string(label) + " obbligatorio");
  return input[name].get<std::string>();
}

Value parse(const char* text) { return Value::parse(text); }

// A submit action as the popup's save button.
Value submit_action(const char* title, const char* icon) {
  return {{"type", "action"}, {"operation", "submit"}, {"role", "submit"}, {"title", title}, {"icon", icon}};
}

// Lists submit as the view's one operation; start belongs to the pending phase, when no form is
// shown. A null initial leaves the member out altogether instead of writing null.
Value form_view(const char* id, const char* title, Value layout_children, Value initial = nullptr) {
  Value view = {{"id", id},
                {"title", title},
                {"operations", Value::array({{{"id", "submit"}}})},
                {"layout", {{"type", "group"}, {"children", std::move(layout_children)}}}};
  if (!initial.is_null()) view["initial"] = std::move(initial);
  return view;
}

// A view of one form node (JSON text) and its submit action.
Value single_form_view(const char* id, const char* title, const char* form, const char* action,
                       const char* initial = "null") {
  // The default text "null" parses to a JSON null, which form_view takes as no initial values.
  return form_view(id, title, Value::array({parse(form), submit_action(action, "save")}), parse(initial));
}

// "start" moves a pending session to its first form; false when the session is past it.
bool started(FlowState& state, const std::string& operation) {
  // True means the operation has been used up and the caller must return at once, or it would
  // treat start as a submission. In pending nothing but start is accepted; in later phases start
  // falls through to the caller's own test and is refused there.
  if (state.phase != "pending") return false;
  if (operation != "start") refuse_operation(operation);
  state.phase = "form";
  state.step = 1;
  return true;
}

// --- Cambio formato flacone: the inputs, then a summary of what was read back, then complete.

const char* const kFormatId = "cambio-formato-flacone";
const char* const kFormatTitle = "Cambio formato flacone";

// Parsed once and shared: the first form sends it, the summary takes its titles and order from it,
// and format_submit takes the list of formats. The other limits are written again in
// format_submit, so a change to the lot pattern or to the numbers has to be made in both.
const Value& format_schema() {
  static const Value schema = parse(R"json({
    "type": "object",
    "required": ["formato", "lotto", "pezzi"],
    "properties": {
      "formato": {"type": "string", "title": "Formato",
                  "enum": ["Flacone 250 ml", "Flacone 500 ml", "Tanica 5 l"]},
      "lotto": {"type": "string", "title": "Lotto", "pattern": "^L\\d{4}-\\d{3}$",
                "errorMessage": "Il lotto ha la forma L2407-118"},
      "pezzi": {"type": "integer", "title": "Pezzi", "minimum": 1, "maximum": 50000},
      "noteTurno": {"type": ["string", "null"], "title": "Note turno"},
      "velocita": {"type": "integer", "title": "Velocità riempitrice (pz/min)", "minimum": 20,
                   "maximum": 180, "default": 120}
    }
  })json");
  return schema;
}

// Renders from phase and step: step 1 is the entry form, step 2 the summary of the stored inputs,
// and outside the form phase there is no view.
Value format_view(const FlowState& state) {
  if (state.phase != "form") return nullptr;
  if (state.step == 1) {
    const Value form = {{"type", "form"},
                        {"schema", format_schema()},
                        {"ui", {{"noteTurno", {{"advanced", false}}}, {"velocita", {{"advanced", true}}}}}};
    return form_view(kFormatId, kFormatTitle, Value::array({form, submit_action("Avanti", "arrow_forward")}));
  }
  // The summary shows each value as the peer decoded it, read-only, all in the main section.
  Value properties = Value::object();
  Value order = Value::array();
  for (const auto& [name, property] : format_schema()["properties"].items()) {
    // A stored value becomes a const, such as 500 for pezzi; a name not stored shows as null. The
    // title is copied too, as the summary has a schema of its own and doesn't refer to the first
    // one.
    properties[name] = {{"title", property["title"]},
                        {"const", state.inputs.contains(name) ? state.inputs[name] : Value(nullptr)},
                        {"readOnly", true}};
    order.push_back(name);
  }
  const Value summary = {{"type", "form"},
                         {"title", "Riepilogo"},
                         {"schema", {{"type", "object"}, {"properties", properties}}},
                         {"ui", {{"order", order}}}};
  return form_view(kFormatId, kFormatTitle, Value::array({summary, submit_action("Salva", "save")}));
}

// A full run takes three calls: start shows the entry form, the first submit stores the inputs and
// goes to step 2, the second confirms the summary and completes.
void format_submit(FlowState& state, const std::string& operation, const Value& input) {
  if (started(state, operation)) return;
  if (operation != "submit") refuse_operation(operation);
  // Confirmation ignores the input, so what is kept is what the summary showed.
  if (state.step == 2) {
    state.phase = "complete";
    return;
  }
  const Value& in = object_input(input);
  const std::string format = text_member(in, "formato", "Formato");
  const Value& formats = format_schema()["properties"]["formato"]["enum"];
  if (std::find(formats.begin(), formats.end(), Value(format)) == formats.end())
    refuse_input("Formato sconosciuto");
  const std::string lot = text_member(in, "lotto", "Lotto");
  static const std::regex kLot("^L\\d{4}-\\d{3}$");
  if (!std::regex_match(lot, kLot)) refuse_input("Il lotto ha la forma L2407-118");
  // Built from the five known members, so anything else the client sent is dropped.
  Value inputs = Value::object();
  inputs["formato"] = format;
  inputs["lotto"] = lot;
  inputs["pezzi"] = integer_member(in, "pezzi", "Pezzi", 1, 50000);
  // Absent and null notes are both stored as null, so the key is there either way; a number or an
  // object is refused.
  const Value note = in.contains("noteTurno") ? in["noteTurno"] : Value(nullptr);
  if (!note.is_null() && !note.is_string()) refuse_input("Note turno");
  inputs["noteTurno"] = note;
  inputs["velocita"] = integer_member(in, "velocita", "Velocità riempitrice (pz/min)", 20, 180, Value(120));
  // State is touched after the last check that can throw. A refusal thus leaves the session at
  // step 1 with no partial inputs.
  state.inputs = std::move(inputs);
  state.step = 2;
}

// --- Flows of one form: "start" shows it, "submit" checks the input and completes.

struct OneForm {
  Value view;
  std::function<Value(const Value&)> check;  // the inputs to keep; throws Refusal
};

// Takes a function instead of a form, so each form is parsed when its flow is first used and not
// while the table of flows is built. The two lambdas capture the pointer by value and can outlive
// this call.
Flow one_form_flow(std::string name, const OneForm& (*form)()) {
  Flow flow;
  flow.name = std::move(name);
  flow.view = [form](const FlowState& state) { return state.phase == "form" ? form().view : Value(nullptr); };
  flow.submit = [form](FlowState& state, const std::string& operation, const Value& input) {
    if (started(state, operation)) return;
    if (operation != "submit") refuse_operation(operation);
    // What check returns is what is stored, which need not be what was sent: detergent_form swaps
    // a secret for a marker.
    state.inputs = form().check(input);
    state.phase = "complete";
  };
  return flow;
}

// Three tabs make up one submission. The initial values hold a marker for the unlock code and no
// code, the same marker that check writes back.
const OneForm& detergent_form() {
  static const OneForm form{
      single_form_view("registrazione-lotto-detergente", "Registrazione lotto detergente", R"json(
    {"type": "tabs", "tabs": [
      {"type": "form", "title": "Lotto", "schema": {
        "type": "object",
        "required": ["lotto", "componenti"],
        "properties": {
          "lotto": {"type": "string", "title": "Lotto detergente", "pattern": "^D\\d{4}-\\d{3}$",
                    "errorMessage": "Il lotto ha la forma D2407-031"},
          "componenti": {
            "type": "array", "title": "Componenti", "minItems": 2, "maxItems": 40,
            "items": {"type": "object", "required": ["codice", "quantita"], "properties": {
              "codice": {"type": "string", "title": "Codice"},
              "descrizione": {"type": "string", "title": "Descrizione"},
              "quantita": {"type": "number", "title": "Quantità (kg)", "minimum": 0}
            }},
            "default": [
              {"codice": "MP-1001", "descrizione": "Acqua demineralizzata", "quantita": 612.5},
              {"codice": "MP-1002", "descrizione": "Sodio laureth solfato 28%", "quantita": 180},
              {"codice": "MP-1003", "descrizione": "Cocamidopropil betaina", "quantita": 45},
              {"codice": "MP-1004", "descrizione": "Alchil poliglucoside", "quantita": 30},
              {"codice": "MP-1005", "descrizione": "Sodio cloruro", "quantita": 15},
              {"codice": "MP-1006", "descrizione": "Acido citrico 50%", "quantita": 2.5},
              {"codice": "MP-1007", "descrizione": "Glicerina vegetale", "quantita": 20},
              {"codice": "MP-1008", "descrizione": "Benzoato di sodio", "quantita": 4},
              {"codice": "MP-1009", "descrizione": "EDTA tetrasodico", "quantita": 1.5},
              {"codice": "MP-1010", "descrizione": "Profumo limone", "quantita": 3},
              {"codice": "MP-1011", "descrizione": "Colorante giallo alimentare", "quantita": 0.05},
              {"codice": "MP-1012", "descrizione": "Enzima proteasi", "quantita": 5}
            ]
          }
        }
      }, "ui": {"componenti": {"presentation": "table"}}},
      {"type": "form", "title": "Processo", "schema": {
        "type": "object",
        "properties": {
          "setPoint": {"type": "object", "title": "Set-point",
                       "additionalProperties": {"type": "number", "title": "Valore"},
                       "default": {"temperatura_miscelazione": 45, "velocita_agitatore": 120,
                                   "tempo_miscelazione_min": 30}},
          "pulizia": {"title": "Pulizia", "oneOf": [
            {"title": "Nessuna", "type": "null"},
            {"title": "Risciacquo", "type": "object", "required": ["tipo", "litri"], "properties": {
              "tipo": {"const": "risciacquo"},
              "litri": {"type": "number", "title": "Acqua (l)", "minimum": 0, "default": 200}}},
            {"title": "Sanificazione", "type": "object", "required": ["tipo", "prodotto", "minuti"],
             "properties": {
              "tipo": {"const": "sanificazione"},
              "prodotto": {"type": "string", "title": "Prodotto", "default": "Acido peracetico"},
              "minuti": {"type": "integer", "title": "Durata (min)", "minimum": 1, "default": 20}}}
          ]},
          "campione": {"type": "object", "nullable": true, "title": "Campione per laboratorio",
                       "default": null, "properties": {
            "numero": {"type": "string", "title": "Numero campione"},
            "ora": {"type": "string", "title": "Ora del prelievo"}}}
        }
      }, "ui": {"setPoint": {"keyTitle": "Grandezza", "itemTitle": "Nuovo set-point"},
                "pulizia": {"advanced": false}, "campione": {"advanced": false}}},
      {"type": "form", "title": "Sicurezza", "schema": {
        "type": "object",
        "properties": {
          "annotazioni": {"title": "Annotazioni (JSON)", "default": {"turno": "B"}},
          "codiceSbloccoPlc": {"type": "string", "title": "Codice sblocco PLC", "writeOnly": true}
        }
      }, "ui": {"annotazioni": {"advanced": false}, "codiceSbloccoPlc": {"advanced": false}}}
    ]})json",
                       "Registra", R"json({"codiceSbloccoPlc": {"$secret": "stored"}})json"),
      [](const Value& input) {
        const Value& in = object_input(input);
        (void)text_member(in, "lotto", "Lotto detergente");
        // The tests run from existence to type to size, so each relies on the one before. The
        // bounds repeat minItems and maxItems of the schema; the twelve default rows pass.
        const auto components = in.find("componenti");
        if (components == in.end() || !components->is_array() || components->size() < 2 ||
            components->size() > 40)
          refuse_input("da 2 a 40 componenti");
        // A copy, because the input is const. Members other than the code are kept as sent, and a
        // missing code isn't added as a marker.
        Value kept = in;
        // The unlock code goes to the plant, never into the database: only the marker stays.
        if (kept.contains("codiceSbloccoPlc")) kept["codiceSbloccoPlc"] = {{"$secret", "stored"}};
        return kept;
      }};
  return form;
}

const OneForm& machine_check_form() {
  static const OneForm form{single_form_view("machine-check", "Machine check", R"json(
    {"type": "form", "schema": {
      "type": "object",
      "required": ["serial", "result"],
      "properties": {
        "serial": {"type": "string", "title": "Serial number", "pattern": "^[A-Z]{2}\\d{6}$"},
        "result": {"type": "string", "title": "Result", "enum": ["Passed", "Failed"]},
        "torque": {"type": "number", "title": "Torque (Nm)", "minimum": 0}
      }
    }, "ui": {"language": "en", "torque": {"advanced": true}}})json",
                                             "Save"),
                            [](const Value& input) {
                              const Value& in = object_input(input);
                              static const std::regex kSerial("^[A-Z]{2}\\d{6}$");
                              // The pattern repeats the one in the schema and covers the whole
                              // text: AB123456 passes, ab123456 and AB12345 don't. A missing
                              // serial is refused earlier, by text_member.
                              if (!std::regex_match(text_member(in, "serial", "Serial number"), kSerial))
                                refuse_input("Serial number");
                              (void)text_member(in, "result", "Result");
                              return in;
                            }};
  return form;
}

const OneForm& film_reel_form() {
  static const OneForm form{single_form_view("cambio-bobina-film", "Cambio bobina film", R"json(
    {"type": "form", "schema": {
      "type": "object",
      "required": ["bobina", "lunghezza"],
      "properties": {
        "bobina": {"type": "string", "title": "Codice bobina"},
        "lunghezza": {"type": "integer", "title": "Lunghezza residua (m)", "minimum": 0, "maximum": 5000},
        "giunta": {"type": "boolean", "title": "Giunta eseguita", "default": false}
      }
    }})json",
                                             "Registra"),
                            [](const Value& input) {
                              // An empty reel, length 0, is accepted; 5001, -1 and 12.5 are
                              // refused. The results of both checks are dropped, since the
                              // document itself is kept.
                              const Value& in = object_input(input);
                              (void)text_member(in, "bobina", "Codice bobina");
                              (void)integer_member(in, "lunghezza", "Lunghezza residua (m)", 0, 5000);
                              return in;
                            }};
  return form;
}

std::map<std::string, Flow> make_flows() {
  std::map<std::string, Flow> flows;
  auto add = [&](Flow flow) {
    // The key is copied out first, because the flow it belongs to is moved in the same call and
    // could be emptied before the key is read. emplace keeps the first flow under a name.
    std::string name = flow.name;
    flows.emplace(std::move(name), std::move(flow));
  };
  add(Flow{"cambio_formato_flacone", "pending", format_view, format_submit});
  add(one_form_flow("registrazione_lotto_detergente", detergent_form));
  add(one_form_flow("machine_check", machine_check_form));
  add(one_form_flow("cambio_bobina_film", film_reel_form));
  // Checked at once and done: the session never shows a form.
  add(Flow{"verifica_etichettatrice", "complete", [](const FlowState&) { return Value(nullptr); },
           [](FlowState&, const std::string& operation, const Value&) { refuse_operation(operation); }});
  // The dosing unit does not answer: starting fails the session.
  add(Flow{"calibrazione_dosatore", "pending", [](const FlowState&) { return Value(nullptr); },
           [](FlowState& state, const std::string& operation, const Value&) {
             // start works once: after it the phase is failed, so any further operation is
             // refused, start included.
             if (state.phase != "pending" || operation != "start") refuse_operation(operation);
             state.phase = "failed";
           }});
  return flows;
}

}  // namespace

namespace {

// Kept apart from the built-in table, which is const once made. As a local static it exists at the
// first call, even when register_flow runs during the start-up of another source file.
std::map<std::string, Flow>& registered_flows() {
  static std::map<std::string, Flow> flows;
  return flows;
}

}  // namespace

// Null for an unknown name. The pointer stays valid: std::map doesn't move its entries when others
// are added, and nothing here removes any.
const Flow* find_flow(const std::string& name) {
  static const std::map<std::string, Flow> flows = make_flows();
  const auto it = flows.find(name);
  if (it != flows.end()) return &it->second;
  const auto other = registered_flows().find(name);
  return other == registered_flows().end() ? nullptr : &other->second;
}

void register_flow(Flow flow) {
  // A name already taken, built in or registered, is ignored without an error, so the first flow
  // wins and pointers handed out by find_flow keep their content. Neither function locks the map,
  // so registrations belong before concurrent lookups.
  if (find_flow(flow.name) != nullptr) return;
  std::string name = flow.name;
  registered_flows().emplace(std::move(name), std::move(flow));
}

}  // namespace peer::areas::runtime_agents
