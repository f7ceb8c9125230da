/*
 * Answers the calls for a plant's script forms and for the consoles of its agents, turning
 * positional arguments into store or engine calls and their results into encoded documents. Form
 * calls hand the caller's user id to the store together with the session id. Console requests take
 * a longer path: the JSON text is parsed, the console and operation are looked up in the data set,
 * the operation's access becomes a permission flag, and only then does an engine or a stored
 * result answer. The registration at the end also brings in the automation, agent and output
 * handlers.
 */
#include "areas/runtime_agents/handlers.h"

#include <algorithm>
#include <utility>

#include "app/log.h"
#include "areas/runtime_agents/agents.h"
#include "areas/runtime_agents/arguments.h"
#include "areas/runtime_agents/automation.h"
#include "areas/runtime_agents/consoles.h"
#include "service/agent_document.h"
#include "store/runtime_agents.h"

namespace peer::areas {

namespace {

using runtime_agents::answer;
using runtime_agents::refused;
using runtime_agents::text;
using runtime_agents::u32;
using runtime_agents::u64;
using service::CallContext;
using service::Outcome;
using service::agent_document::DocumentError;
using service::agent_document::Value;
namespace agents = store::runtime_agents;

constexpr const char* kFormsView = "impianti.FORMS_VIEW";
constexpr const char* kFormsUse = "impianti.FORMS_USE";

// The permission of a runtime agents endpoint: its flag, named in the refusal.
service::Permission needs(const char* flag) {
  // The checked flag and the refusal's text come from the same string, so the user is told exactly
  // which permission is lacking.
  return {{flag}, std::string("Operazione non consentita: manca il permesso ") + flag};
}

Outcome document(CallContext& c, const Value& value) {
  return Outcome::value(c.endpoint, service::agent_document::encode(value));
}

// Argument 0 is the plant. A plant with no views gives an empty array, not null, because the list
// starts as an array.
Outcome script_views(CallContext& c) {
  Value list = Value::array();
  for (const auto& view : agents::script_views(*c.app.db, u32(c.arguments.at(0))))
    list.push_back({{"id", view.id}, {"title", view.title}});
  return document(c, list);
}

Outcome script_view_open(CallContext& c) {
  return answer([&] {
    const Value session =
        agents::open_view(*c.app.db, u32(c.arguments.at(0)), text(c.arguments.at(1)), c.user.id);
    // Logged after open_view has returned, so an opening that throws leaves no line. The id must
    // be a string here, or get would throw.
    app::log_line("script form session " + session["id"].get<std::string>() +
                  " opened by user=" + c.user.username);
    return document(c, session);
  });
}

Outcome form_get(CallContext& c) {
  return answer([&] { return document(c, agents::session(*c.app.db, text(c.arguments.at(0)), c.user.id)); });
}

// Arguments are the session, a 64-bit number, the operation and the encoded input, in that order;
// the user id comes from the call, not from the client's arguments.
Outcome form_submit(CallContext& c) {
  Value input;
  try {
    // Decoding has its own catch, outside answer, so that the refusal can carry the decoder's
    // text. The store is reached only with an input that decoded.
    input = service::agent_document::decode(c.arguments.at(3));
  } catch (const DocumentError& e) {
    return refused("Documento non valido: " + e.text);
  }
  return answer([&] {
    return document(c, agents::submit(*c.app.db, text(c.arguments.at(0)), c.user.id, u64(c.arguments.at(1)),
                                      text(c.arguments.at(2)), input));
  });
}

// Replies null instead of a document, since a cancelled session has no state left to show.
Outcome form_cancel(CallContext& c) {
  return answer([&] {
    agents::cancel(*c.app.db, text(c.arguments.at(0)), c.user.id);
    return Outcome::value(c.endpoint, nullptr);
  });
}

// Finds one member under runtime_agent_consoles, or null when either level is missing. The result
// points into data, so it must not be used after that document changes.
const service::json* consoles_member(const service::json& data, const char* member) {
  const auto consoles = data.find("runtime_agent_consoles");
  if (consoles == data.end() || !consoles->is_object()) return nullptr;
  const auto it = consoles->find(member);
  return it == consoles->end() ? nullptr : &*it;
}

// The descriptor of one console of the data set, or null.
const service::json* console_descriptor(const service::json& data, const std::string& console) {
  const service::json* descriptors = consoles_member(data, "descriptors");
  if (descriptors == nullptr || !descriptors->is_array()) return nullptr;
  // The first match wins when two entries share an id; an entry without an id reads as the empty
  // string.
  for (const auto& d : *descriptors)
    if (d.is_object() && d.value("id", std::string()) == console) return &d;
  return nullptr;
}

// The results of one console of the data set by operation, or null.
const service::json* console_results(const service::json& data, const std::string& console) {
  const service::json* results = consoles_member(data, "results");
  if (results == nullptr || !results->is_object()) return nullptr;
  const auto it = results->find(console);
  return it == results->end() ? nullptr : &*it;
}

// The flag an operation's access needs, as the client checks it; empty for none, "?" for an access
// that no flag allows.
std::string access_flag(const service::json& access, bool agent_scope) {
  // With agent_scope false, "read" gives "impianti.PROTOCOL_READ"; with it true,
  // "runtime_agents.PROTOCOL_READ".
  if (access.is_null() || access == "discover") return "";
  if (!access.is_string()) return "?";
  const std::string name = access.get<std::string>();
  // Tested before the general rule, which would otherwise turn this word into PROTOCOL_CONFIGURE.
  if (name == "configure")
    return agent_scope ? "runtime_agents.CONFIGURATION_MANAGE" : "impianti.PLUGIN_CONFIGURATION_MANAGE";
  // The empty name needs its own test because all_of is true on an empty range. Allowing only a to
  // z also keeps the upper-case arithmetic below valid.
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; }))
    return "?";
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char ch) { return static_cast<char>(ch - 'a' + 'A'); });
  return (agent_scope ? "runtime_agents.PROTOCOL_" : "impianti.PROTOCOL_") + upper;
}

// A console request {session, console, path, operation, input, binding}: only the console's declared
// operations run, each under its access's flag; "close" ends the console session. Session consoles
// answer from their engine, the others from the data set's results by operation.
Outcome console_request(CallContext& c) {
  const std::string request = text(c.arguments.at(2));
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // meets the same refusal as a request with missing members.
  const service::json parsed = service::json::parse(request, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("console") || !parsed["console"].is_string() ||
      !parsed.contains("operation") || !parsed["operation"].is_string())
    return refused("Richiesta console non valida");
  const std::string console = parsed["console"].get<std::string>();
  const std::string operation = parsed["operation"].get<std::string>();
  // The session is optional: a missing or non-string one becomes the empty string.
  const std::string session = parsed.contains("session") && parsed["session"].is_string()
                                  ? parsed["session"].get<std::string>()
                                  : std::string();
  const service::json& data = std::as_const(*c.app.data).document();
  const service::json* descriptor = console_descriptor(data, console);
  if (descriptor == nullptr) return refused("Console " + console + " non disponibile");
  // Handled after the console is known to exist but before its operations are searched, so a
  // descriptor need not declare "close".
  if (operation == "close") {
    runtime_agents::end_console_session(c.user.id, session);
    app::log_line("console session " + session + " of " + console + " closed");
    return document(c, Value::object());
  }
  // The loop runs on after a match, so the last declaration decides if an id appears twice.
  const service::json* declared = nullptr;
  if (descriptor->contains("operations") && (*descriptor)["operations"].is_array())
    for (const auto& o : (*descriptor)["operations"])
      if (o.is_object() && o.value("id", std::string()) == operation) declared = &o;
  if (declared == nullptr) return refused("Operazione " + operation + " non prevista dalla console");
  // Both console endpoints run this function; only the path tells which family of flags applies.
  const bool agent_scope = c.endpoint.path == "runtime_agents::agent_console_request";
  const std::string flag =
      access_flag(declared->contains("access") ? (*declared)["access"] : service::json(), agent_scope);
  if (flag == "?") return refused("Operazione " + operation + " non consentita");
  // The operation's access names its flag, so this check cannot live in the permission table.
  if (!flag.empty() && !service::allowed(service::current_user(c), service::flag(flag)))
    return refused("Operazione non consentita: manca il permesso " + flag);
  return answer([&] {
    // The request's JSON and the document Value are different types, so the input crosses over as
    // text. A request without input passes an empty object.
    Value input = Value::object();
    if (parsed.contains("input")) input = Value::parse(parsed["input"].dump());
    // The engine is asked first. An empty answer means that it does not run this console, and the
    // data set's stored result is used instead.
    const auto engine = runtime_agents::session_console(
        {c.user.id, session, console, operation, std::move(input), c.app.now_ms()});
    if (engine) return document(c, *engine);
    const service::json* results = console_results(data, console);
    if (results == nullptr || !results->contains(operation))
      return refused("Operazione " + operation + " non disponibile");
    return document(c, Value::parse((*results)[operation].dump()));
  });
}

}  // namespace

// Listing a plant's forms needs less than opening one; a form session belongs to its user.
void add_runtime_agents_handlers(service::Handlers& handlers) {
  handlers.add("runtime_agents::script_views", script_views, needs(kFormsView));
  handlers.add("runtime_agents::script_view_open", script_view_open, needs(kFormsUse));
  handlers.add("runtime_agents::form_get", form_get, service::kEveryUser);
  handlers.add("runtime_agents::form_submit", form_submit, service::kEveryUser);
  handlers.add("runtime_agents::form_cancel", form_cancel, service::kEveryUser);
  // The function compares the endpoint's path with the second name below; renaming it here alone
  // would make agent requests ask for the impianti flags.
  handlers.add("runtime_agents::console_request", console_request, service::kEveryUser);
  handlers.add("runtime_agents::agent_console_request", console_request, service::kEveryUser);
  add_automation_handlers(handlers);
  add_agent_handlers(handlers);
  add_output_handlers(handlers);
}

}  // namespace peer::areas
