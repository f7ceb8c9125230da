#include "net/control.h"

#include <map>

#include <openssl/evp.h>

#include "app/log.h"
#include "flatweave/message.h"
#include "service/generated_sql.h"
#include "service/sample_value.h"
#include "service/tables.h"
#include "store/rows.h"

namespace peer::net {

using nlohmann::json;

namespace {

ControlReply refused(std::string message) { return ControlReply{false, json{{"error", std::move(message)}}}; }
ControlReply done(json body = json::object()) { return ControlReply{true, std::move(body)}; }

const service::Endpoint* endpoint_of(app::Context& context, const json& body) {
  if (!body.contains("path") || !body["path"].is_string()) return nullptr;
  return context.catalog->find(body["path"].get<std::string>());
}

ControlReply state(app::Context& context) {
  json users = json::array();
  for (const auto& [id, handle] : context.connections) users.push_back(handle.username());
  return done({{"connections", context.connections.size()},
               {"users", users},
               {"subscribers", context.events.subscribers()},
               {"errorReports", context.error_reports.to_json()},
               {"maximumMessageBytes", context.maximum_message_bytes},
               {"nowMs", context.now_ms()}});
}

ControlReply call_fault(app::Context& context, const std::string& action, const json& body) {
  const service::Endpoint* endpoint = endpoint_of(context, body);
  if (endpoint == nullptr) return refused("unknown endpoint path");
  app::CallFault& fault = context.faults.calls[endpoint->path];
  if (action == "fail") {
    const std::uint32_t code = body.value("code", 15u);
    if (code < 1 || code > 18) return refused("error code must be 1..18");
    fault.fail_code = code;
    fault.fail_message = body.value("message", std::string("Injected failure"));
  } else if (action == "delay") {
    fault.delay_ms = body.value("ms", std::uint64_t{1000});
  } else if (action == "stale") {
    fault.stale_reply = true;
  } else {
    const std::string kind = body.value("fault", std::string());
    if (kind == "bad-sequence") {
      fault.stream = app::StreamFault::bad_sequence;
    } else if (kind == "beyond-credit") {
      fault.stream = app::StreamFault::beyond_credit;
    } else if (kind == "error") {
      fault.stream = app::StreamFault::error;
    } else {
      context.faults.calls.erase(endpoint->path);
      return refused("stream fault must be bad-sequence, beyond-credit or error");
    }
  }
  return done();
}

ControlReply login_fault(app::Context& context, const json& body) {
  static const std::map<std::string, app::LoginStep> steps = {
      {"upgrade", app::LoginStep::upgrade}, {"auth", app::LoginStep::auth}, {"hello", app::LoginStep::hello}};
  static const std::map<std::string, app::LoginFault> faults = {{"stall", app::LoginFault::stall},
                                                                {"close", app::LoginFault::close},
                                                                {"binary", app::LoginFault::binary}};
  const auto step = steps.find(body.value("step", std::string()));
  const auto fault = faults.find(body.value("fault", std::string()));
  if (step == steps.end() || fault == faults.end())
    return refused("step must be upgrade|auth|hello, fault stall|close|binary");
  if (step->second == app::LoginStep::upgrade && fault->second == app::LoginFault::binary) {
    return refused("the upgrade step cannot send a frame");
  }
  context.faults.login[step->second] = fault->second;
  return done();
}

ControlReply event(app::Context& context, const json& body) {
  if (!body.contains("domains") || !body["domains"].is_array()) return refused("domains must be a list");
  std::vector<std::string> domains;
  for (const json& d : body["domains"]) {
    if (!d.is_string()) return refused("domains must be texts");
    domains.push_back(d.get<std::string>());
  }
  std::optional<std::uint64_t> sequence;
  if (body.contains("sequence")) sequence = body["sequence"].get<std::uint64_t>();
  return done(context.events.publish(body.value("actor_user_id", 0u), std::move(domains), sequence));
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool unbase64(const std::string& text, std::vector<std::uint8_t>& bytes) {
  if (text.size() % 4 != 0) return false;
  bytes.assign(3 * text.size() / 4, 0);
  const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return false;
  std::size_t size = static_cast<std::size_t>(n);
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;  // padding decodes as zeros
  bytes.resize(size);
  return true;
}

// Cross-language vectors: the peer writes a sample of a codec's type, or reads bytes the client wrote.
ControlReply vector(app::Context& context, const std::string& action, const json& body) {
  const auto codec = context.catalog->codecs.find(body.value("codec", std::string()));
  if (codec == context.catalog->codecs.end()) return refused("unknown codec");
  if (action == "vector-write") {
    const json value = service::sample_value(codec->second);
    try {
      return done({{"value", value}, {"bytes", base64(flatweave::write_message(codec->second, value))}});
    } catch (const flatweave::WriteError& e) {
      return refused("sample does not fit: " + e.message);
    }
  }
  std::vector<std::uint8_t> bytes;
  if (!unbase64(body.value("bytes", std::string()), bytes)) return refused("bytes must be base64");
  const flatweave::ReadResult r = flatweave::read_message(bytes, codec->second);
  if (!r.ok) return done({{"ok", false}, {"code", r.error.code}, {"message", r.error.message}});
  return done({{"ok", true}, {"value", r.value}});
}

// A hold longer than this is a mistake in a test, not a server that is down.
constexpr std::uint64_t kMaximumHoldMs = 600000;

// Generated tables stay below this many rows, so that a sorted one keeps its keys in memory.
constexpr std::uint64_t kMaximumGeneratedRows = 10000000;

const service::Endpoint* table_of(app::Context& context, const json& body) {
  const service::Endpoint* e = endpoint_of(context, body);
  return e != nullptr && e->kind == service::EndpointKind::table ? e : nullptr;
}

ControlReply generate_table(app::Context& context, const json& body) {
  const service::Endpoint* table = table_of(context, body);
  if (table == nullptr) return refused("path must name a table stream");
  if (!body.contains("rows") || !body["rows"].is_number_unsigned()) return refused("rows must be a count");
  const std::uint64_t rows = body["rows"].get<std::uint64_t>();
  if (rows > kMaximumGeneratedRows) return refused("rows must be at most 10000000");
  const std::uint64_t seed = body.value("seed", std::uint64_t{0});
  app::GeneratedTable generated{rows, seed, nullptr};
  // "store": "database" loads the rows into a database of their own, served by a query.
  const std::string store = body.value("store", std::string("memory"));
  if (store == "database") {
    try {
      generated.database =
          service::generated_database(*table, rows, seed, service::table_rules(*context.data, table->path));
    } catch (const std::exception& e) {
      return refused(e.what());
    }
  } else if (store != "memory") {
    return refused("store must be memory or database");
  }
  context.generated_tables[table->path] = generated;
  return done({{"path", table->path}, {"rows", rows}, {"seed", seed}, {"store", store}});
}

// The count and exact sums of a table stream's rows for some arguments (options first, as a call
// sends them; missing ones filter nothing).
ControlReply table_totals(app::Context& context, const json& body) {
  const service::Endpoint* table = table_of(context, body);
  if (table == nullptr) return refused("path must name a table stream");
  std::vector<json> arguments = {json::object()};
  if (body.contains("arguments")) {
    if (!body["arguments"].is_array()) return refused("arguments must be a list");
    arguments = body["arguments"].get<std::vector<json>>();
  }
  try {
    return done(service::totals_of(context, *table, arguments));
  } catch (const service::ViewError& e) {
    return refused(e.message);
  }
}

// Rows a test adds to one table of the store, all or none.
ControlReply rows(app::Context& context, const json& body) {
  if (!body.contains("table") || !body["table"].is_string()) return refused("table must be a text");
  if (!body.contains("rows") || !body["rows"].is_array()) return refused("rows must be a list");
  try {
    context.db->write([&] { store::insert_rows(context.db->sql(), body["table"], body["rows"]); });
  } catch (const store::StoreError& e) {
    return refused(e.message);
  } catch (const SQLite::Exception& e) {
    return refused(e.what());
  }
  return done({{"inserted", body["rows"].size()}});
}

// Refuses new sessions for a while, as a server that is down: at the upgrade (HTTP 503) or, with
// step "auth", by closing the socket on the authentication message. ms 0 lifts a hold.
ControlReply hold(app::Context& context, const json& body) {
  if (!body.contains("ms") || !body["ms"].is_number_unsigned()) return refused("ms must be a count");
  const std::string step = body.value("step", std::string("upgrade"));
  if (step != "upgrade" && step != "auth") return refused("step must be upgrade or auth");
  const auto ms = body["ms"].get<std::uint64_t>();
  if (ms > kMaximumHoldMs) return refused("ms must be at most 600000");
  context.held_until.reset();
  if (ms > 0) context.held_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  context.held_step = step == "auth" ? app::LoginStep::auth : app::LoginStep::upgrade;
  return done({{"ms", ms}, {"step", step}});
}

ControlReply calls(app::Context& context, const json& body) {
  std::string path;
  if (body.contains("path")) {
    const service::Endpoint* endpoint = endpoint_of(context, body);
    if (endpoint == nullptr) return refused("unknown endpoint path");
    path = endpoint->path;
  }
  return done({{"calls", context.calls.entries(path)}});
}

}  // namespace

ControlReply handle_control(app::Context& context, const std::string& action, const std::string& text) {
  const json body = text.empty() ? json::object() : json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return refused("body must be a JSON object");
  app::log_line("control " + action);
  try {
    if (action == "state") return state(context);
    if (action == "fail" || action == "delay" || action == "stale" || action == "stream") {
      return call_fault(context, action, body);
    }
    if (action == "login") return login_fault(context, body);
    if (action == "auth-reply") {
      const std::string reply = body.value("reply", std::string());
      if (reply != "lag" && reply != "expired") return refused("reply must be lag or expired");
      context.faults.forced_auth_reply = reply;
      return done();
    }
    if (action == "clock") {
      std::optional<std::int64_t> fixed;
      if (body.contains("now_ms")) fixed = body["now_ms"].get<std::int64_t>();
      context.clock.set(body.value("offset_ms", std::int64_t{0}), fixed);
      return done({{"nowMs", context.now_ms()}});
    }
    if (action == "hold") return hold(context, body);
    if (action == "calls") return calls(context, body);
    if (action == "hello-ack") {
      if (!body.contains("patch") || !body["patch"].is_object()) return refused("patch must be an object");
      context.faults.hello_ack_patch = body["patch"];
      return done();
    }
    if (action == "text-after-handshake") {
      context.faults.text_after_handshake = true;
      return done();
    }
    if (action == "message-limit") {
      const std::uint64_t bytes = body.value("bytes", std::uint64_t{4194304});
      if (bytes < 64 || bytes > 4194304) return refused("bytes must be 64..4194304");
      context.maximum_message_bytes = bytes;
      return done();
    }
    if (action == "drop") {
      const std::string user = body.value("username", std::string());
      std::vector<std::function<void()>> drops;
      for (const auto& [id, handle] : context.connections) {
        if (user.empty() || handle.username() == user) drops.push_back(handle.drop);
      }
      for (const auto& drop : drops) drop();
      return done({{"dropped", drops.size()}});
    }
    if (action == "event") return event(context, body);
    if (action == "codecs") {
      json names = json::array();
      for (const auto& [name, layout] : context.catalog->codecs) names.push_back(name);
      return done({{"codecs", names}});
    }
    if (action == "vector-write" || action == "vector-read") return vector(context, action, body);
    if (action == "generate-table") return generate_table(context, body);
    if (action == "table-totals") return table_totals(context, body);
    if (action == "exports") return done({{"exports", context.exports.to_json()}});
    if (action == "rows") return rows(context, body);
    if (action == "reset") {
      // An open table stream holds a read on the database, which the restore cannot replace.
      for (const auto& [id, handle] : context.connections) {
        if (handle.end_streams) handle.end_streams("the peer's data was reset");
      }
      context.data->reset();
      context.db->restore_seed();
      context.generated_tables.clear();
      context.exports.clear();
      context.events.reset();
      context.faults = app::Faults{};
      context.error_reports.clear();
      context.clock.restore();
      context.held_until.reset();
      context.calls.clear();
      context.maximum_message_bytes = 4194304;
      return done();
    }
  } catch (const json::exception& e) {
    return refused(std::string("bad control value: ") + e.what());
  } catch (const std::exception& e) {
    // Told to the test that asked, rather than a socket closed without an answer.
    return refused("control " + action + " failed: " + e.what());
  }
  return refused("unknown control action " + action);
}

}  // namespace peer::net
