#include "areas/runtime_agents/handlers.h"

#include <algorithm>
#include <utility>

#include "app/log.h"
#include "service/agent_document.h"
#include "store/runtime_agents.h"

namespace peer::areas {

namespace {

using service::CallContext;
using service::Outcome;
using service::agent_document::DocumentError;
using service::agent_document::Value;
namespace agents = store::runtime_agents;

constexpr const char* kFormsView = "impianti.FORMS_VIEW";
constexpr const char* kFormsUse = "impianti.FORMS_USE";

bool granted(const app::User& user, const char* flag) {
  return std::any_of(user.permissions.begin(), user.permissions.end(),
                     [&](const std::string& p) { return p == "*" || p == flag; });
}

Outcome refused(const std::string& message) { return Outcome::error(tavix::ErrorCode::handler, message); }

Outcome missing(const char* flag) {
  return refused(std::string("Operazione non consentita: manca il permesso ") + flag);
}

Outcome document(CallContext& c, const Value& value) {
  return Outcome::value(c.endpoint, service::agent_document::encode(value));
}

// Arguments as the message reader gives them; anything else reads as 0 and matches nothing.
std::uint64_t u64(const service::json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return 0;
}
std::uint32_t u32(const service::json& v) {
  const std::uint64_t n = u64(v);
  return n > 0xFFFFFFFFU ? 0 : static_cast<std::uint32_t>(n);
}
std::string text(const service::json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// Runs a store call and answers its refusal with the client's text.
template <typename F>
Outcome answer(F&& f) {
  try {
    return f();
  } catch (const store::Refusal& r) {
    return refused(r.message);
  }
}

Outcome script_views(CallContext& c) {
  if (!granted(c.user, kFormsView)) return missing(kFormsView);
  Value list = Value::array();
  for (const auto& view : agents::script_views(*c.app.db, u32(c.arguments.at(0))))
    list.push_back({{"id", view.id}, {"title", view.title}});
  return document(c, list);
}

Outcome script_view_open(CallContext& c) {
  if (!granted(c.user, kFormsUse)) return missing(kFormsUse);
  return answer([&] {
    const Value session =
        agents::open_view(*c.app.db, u32(c.arguments.at(0)), text(c.arguments.at(1)), c.user.id);
    app::log_line("script form session " + session["id"].get<std::string>() +
                  " opened by user=" + c.user.username);
    return document(c, session);
  });
}

Outcome form_get(CallContext& c) {
  return answer([&] { return document(c, agents::session(*c.app.db, text(c.arguments.at(0)), c.user.id)); });
}

Outcome form_submit(CallContext& c) {
  Value input;
  try {
    input = service::agent_document::decode(c.arguments.at(3));
  } catch (const DocumentError& e) {
    return refused("Documento non valido: " + e.text);
  }
  return answer([&] {
    return document(c, agents::submit(*c.app.db, text(c.arguments.at(0)), c.user.id, u64(c.arguments.at(1)),
                                      text(c.arguments.at(2)), input));
  });
}

Outcome form_cancel(CallContext& c) {
  return answer([&] {
    agents::cancel(*c.app.db, text(c.arguments.at(0)), c.user.id);
    return Outcome::value(c.endpoint, nullptr);
  });
}

// The results of one console of the data set by operation, or null.
const service::json* console_results(const service::json& data, const std::string& console) {
  const auto consoles = data.find("runtime_agent_consoles");
  if (consoles == data.end() || !consoles->is_object()) return nullptr;
  const auto results = consoles->find("results");
  if (results == consoles->end() || !results->is_object()) return nullptr;
  const auto it = results->find(console);
  return it == results->end() ? nullptr : &*it;
}

// A console request {session, console, path, operation, input, binding}, answered from the data
// set's console results by console and operation; "close" ends the console session.
Outcome console_request(CallContext& c) {
  const std::string request = text(c.arguments.at(2));
  const service::json parsed = service::json::parse(request, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("console") || !parsed["console"].is_string() ||
      !parsed.contains("operation") || !parsed["operation"].is_string())
    return refused("Richiesta console non valida");
  const std::string console = parsed["console"].get<std::string>();
  const std::string operation = parsed["operation"].get<std::string>();
  const service::json* results = console_results(std::as_const(*c.app.data).document(), console);
  if (results == nullptr) return refused("Console " + console + " non disponibile");
  if (operation == "close") {
    app::log_line("console session " + parsed.value("session", std::string()) + " of " + console + " closed");
    return document(c, Value::object());
  }
  if (!results->contains(operation)) return refused("Operazione " + operation + " non disponibile");
  return document(c, Value::parse((*results)[operation].dump()));
}

}  // namespace

// Each handler checks its user's flags itself (a read needs fewer than a write), so none is given at
// registration.
void add_runtime_agents_handlers(service::Handlers& handlers) {
  handlers.add("runtime_agents::script_views", script_views, service::kEveryUser);
  handlers.add("runtime_agents::script_view_open", script_view_open, service::kEveryUser);
  handlers.add("runtime_agents::form_get", form_get, service::kEveryUser);
  handlers.add("runtime_agents::form_submit", form_submit, service::kEveryUser);
  handlers.add("runtime_agents::form_cancel", form_cancel, service::kEveryUser);
  handlers.add("runtime_agents::console_request", console_request, service::kEveryUser);
  handlers.add("runtime_agents::agent_console_request", console_request, service::kEveryUser);
}

}  // namespace peer::areas
