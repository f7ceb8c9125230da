/*
 * Defines how each plant's production start behaves and registers those flows with the form
 * engine. A flow is a name, the phase it begins in, a view function and a function that handles
 * operations. The handlers move FlowState from phase to phase, and the views read the phase to
 * decide whether there is anything to show. Anything not accepted is thrown as store::Refusal, so
 * a refused operation leaves the state as it was.
 */
#include "areas/production/start_flows.h"

#include <regex>
#include <string>
#include <utility>

#include "areas/runtime_agents/flows.h"
#include "store/database.h"

namespace peer::areas::production {

namespace {

using runtime_agents::Flow;
using runtime_agents::FlowState;
using runtime_agents::Value;

// Never returns, so code after a failed check can rely on what was checked, such as an iterator
// that is not end().
[[noreturn]] void refuse(const std::string& message) { throw store::Refusal{message}; }

[[noreturn]] void refuse_operation(const std::string& operation) {
  refuse("Operazione " + operation + " non disponibile");
}

// Shared by the form's schema and the check on submit, so the two agree on what a lot looks like.
// It must stay valid both as a JSON Schema pattern and as a std::regex: MP2412-045 matches,
// MP241-045 does not.
constexpr const char* kRawLotPattern = "^MP\\d{4}-\\d{3}$";
constexpr const char* kRawLotMessage = "Il lotto materia prima ha la forma MP2412-045";

// Linea 1 asks who runs it and the raw material's lot before the filler starts.
Value operator_view() {
  // The schema guides the client's form; operator_submit checks the same two fields again on what
  // arrives. A field added here also needs its check and its copy there.
  const Value schema = {{"type", "object"},
                        {"required", Value::array({"operatore", "lottoMateriaPrima"})},
                        {"properties",
                         {{"operatore", {{"type", "string"}, {"title", "Operatore"}, {"minLength", 1}}},
                          {"lottoMateriaPrima",
                           {{"type", "string"},
                            {"title", "Lotto materia prima"},
                            {"pattern", kRawLotPattern},
                            {"errorMessage", kRawLotMessage}}}}}};
  // The "submit" id offered here and named by the action is the operation operator_submit expects
  // once the form is open, so the strings must change together.
  return {{"id", "avvio-linea-1"},
          {"title", "Avvio Linea 1"},
          {"operations", Value::array({{{"id", "submit"}}})},
          {"layout",
           {{"type", "group"},
            {"children", Value::array({{{"type", "form"}, {"schema", schema}},
                                       {{"type", "action"},
                                        {"operation", "submit"},
                                        {"role", "submit"},
                                        {"title", "Avvia"},
                                        {"icon", "play_arrow"}}})}}}};
}

// Takes two calls to finish: "start" moves pending to form, which makes the view appear, and
// "submit" with valid input moves it to complete.
void operator_submit(FlowState& state, const std::string& operation, const Value& input) {
  if (state.phase == "pending") {
    if (operation != "start") refuse_operation(operation);
    state.phase = "form";
    state.step = 1;
    return;
  }
  // Past pending, "submit" is the one operation accepted; a second "start" is refused.
  if (operation != "submit") refuse_operation(operation);
  if (!input.is_object()) refuse("Documento non valido: atteso un oggetto");
  const auto who = input.find("operatore");
  // The tests run in this order because get<std::string>() needs a string and the iterator must
  // not be end().
  if (who == input.end() || !who->is_string() || who->get<std::string>().empty())
    refuse("Documento non valido: Operatore obbligatorio");
  const auto lot = input.find("lottoMateriaPrima");
  // Static, so the pattern is compiled once and not at each submit.
  static const std::regex kLot(kRawLotPattern);
  if (lot == input.end() || !lot->is_string() || lot->get<std::string>().empty())
    refuse("Documento non valido: Lotto materia prima obbligatorio");
  if (!std::regex_match(lot->get<std::string>(), kLot))
    refuse(std::string("Documento non valido: ") + kRawLotMessage);
  // Copies just the two checked fields, so extra keys in the input are not kept. State changes
  // only from here on, after the last refusal, so a rejected form stays open.
  Value inputs = {{"operatore", *who}, {"lottoMateriaPrima", *lot}};
  state.inputs = std::move(inputs);
  state.phase = "complete";
}

Value no_view(const FlowState& /*state*/) { return nullptr; }

// Linea 3 waits for the operator's "start", then runs without asking anything.
void start_completes(FlowState& state, const std::string& operation, const Value& /*input*/) {
  // A second "start" finds the phase complete and is refused.
  if (state.phase != "pending" || operation != "start") refuse_operation(operation);
  state.phase = "complete";
}

// Linea 4's filler does not answer: the start fails, and the failed session says why.
constexpr const char* kFillerSilent = "Avvio non riuscito: la riempitrice non risponde.";

// Null until start_fails has run; then a titled view with no children and no operations, since
// nothing is left to do.
Value failure_view(const FlowState& state) {
  if (state.phase != "failed") return nullptr;
  return {{"id", "avvio-non-riuscito"},
          {"title", kFillerSilent},
          {"layout", {{"type", "group"}, {"children", Value::array()}}}};
}

void start_fails(FlowState& state, const std::string& operation, const Value& /*input*/) {
  if (state.phase != "pending" || operation != "start") refuse_operation(operation);
  // The failure is recorded as a phase and not thrown, so the call itself succeeds and the session
  // keeps its reason under "errore".
  state.phase = "failed";
  state.inputs = {{"errore", kFillerSilent}};
}

}  // namespace

void register_start_flows() {
  // Linea 2 and a plant without a flow of its own start as soon as they are asked.
  const auto at_once = [](const char* name) {
    // Born complete, so there is no step left to take and each operation is refused.
    return Flow{name, "complete", no_view,
                [](FlowState&, const std::string& operation, const Value&) { refuse_operation(operation); }};
  };
  // The view exists only in the form phase; before "start" and after completion it is null.
  runtime_agents::register_flow(
      Flow{"avvio_linea_1", "pending",
           [](const FlowState& s) { return s.phase == "form" ? operator_view() : Value(nullptr); },
           operator_submit});
  runtime_agents::register_flow(at_once("avvio_linea_2"));
  runtime_agents::register_flow(Flow{"avvio_linea_3", "pending", no_view, start_completes});
  runtime_agents::register_flow(Flow{"avvio_linea_4", "pending", failure_view, start_fails});
  runtime_agents::register_flow(at_once(kImmediateStart));
}

}  // namespace peer::areas::production
