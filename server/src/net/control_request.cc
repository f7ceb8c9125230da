/*
 * Checks a control action and its JSON body and turns them into one typed request, so that the
 * code carrying it out need not look at raw JSON. parse_control reads the text, request_of picks a
 * builder by action name, and the builders pull fields out through small helpers. A value that
 * breaks a rule throws Refused and a value of the wrong JSON type may throw the library's own
 * exception; parse_control turns both into a refusal text. Nothing here touches the peer's state,
 * and whether a path or codec exists is left to the caller. The base64 helpers carry codec bytes
 * through JSON.
 */
#include "net/control_request.h"

#include <map>

#include <openssl/evp.h>

namespace peer::net {

using nlohmann::json;

namespace {

// Thrown by the builders and caught in parse_control, so it does not leave this file. It does not
// derive from std::exception, hence the handler of its own there.
struct Refused {
  std::string message;
};

std::string text_of(const json& body, const char* key, std::string fallback = {}) {
  // The fallback covers an absent key only. A present value that is not a text makes value()
  // throw, which parse_control reports as a bad control value.
  return body.value(key, std::move(fallback));
}

// An endpoint path: absent or not a text names no endpoint.
std::string path_of(const json& body) {
  // Presence is tested first because operator[] on a const json must not be given a missing key.
  if (!body.contains("path") || !body["path"].is_string()) throw Refused{"unknown endpoint path"};
  return body["path"].get<std::string>();
}

std::string table_path_of(const json& body) {
  // Same test as path_of, with the message the table actions also give for a path that is no table
  // stream.
  if (!body.contains("path") || !body["path"].is_string()) throw Refused{"path must name a table stream"};
  return body["path"].get<std::string>();
}

std::uint64_t count_of(const json& body, const char* key) {
  // Stricter than value(), which converts between number types: 5 passes, while -5, 5.0 and "5"
  // are refused. There is no default, so the key is required.
  if (!body.contains(key) || !body[key].is_number_unsigned())
    throw Refused{std::string(key) + " must be a count"};
  return body[key].get<std::uint64_t>();
}

control::CallFault call_fault(std::string_view action, const json& body) {
  control::CallFault fault;
  fault.path = path_of(body);
  if (action == "fail") {
    fault.kind = control::CallFault::Kind::fail;
    fault.code = body.value("code", 15u);
    // value() converts numbers, so a code of -1 becomes 4294967295 and is refused by the upper
    // bound.
    if (fault.code < 1 || fault.code > 18) throw Refused{"error code must be 1..18"};
    fault.message = text_of(body, "message", "Injected failure");
  } else if (action == "delay") {
    fault.kind = control::CallFault::Kind::delay;
    fault.delay_ms = body.value("ms", std::uint64_t{1000});
  } else if (action == "stale") {
    fault.kind = control::CallFault::Kind::stale;
  } else {
    // Only "stream" is left here, since request_of passes just four actions to this function. A
    // missing "fault" reads as an empty text, matches no key and is refused.
    static const std::map<std::string, app::StreamFault, std::less<>> kinds = {
        {"bad-sequence", app::StreamFault::bad_sequence},
        {"beyond-credit", app::StreamFault::beyond_credit},
        {"error", app::StreamFault::error},
        {"stall", app::StreamFault::stall}};
    const auto kind = kinds.find(text_of(body, "fault"));
    if (kind == kinds.end())
      throw Refused{"stream fault must be bad-sequence, beyond-credit, error or stall"};
    fault.kind = control::CallFault::Kind::stream;
    fault.stream = kind->second;
    // A stall holds the stream after this many items (a table stream's batches) until "release".
    if (fault.stream == app::StreamFault::stall) fault.stall_after = count_of(body, "after");
  }
  return fault;
}

control::LoginFault login_fault(const json& body) {
  static const std::map<std::string, app::LoginStep, std::less<>> steps = {
      {"upgrade", app::LoginStep::upgrade}, {"auth", app::LoginStep::auth}, {"hello", app::LoginStep::hello}};
  static const std::map<std::string, app::LoginFault, std::less<>> faults = {
      {"stall", app::LoginFault::stall},
      {"close", app::LoginFault::close},
      {"binary", app::LoginFault::binary}};
  const auto step = steps.find(text_of(body, "step"));
  const auto fault = faults.find(text_of(body, "fault"));
  // Both names are looked up before either is judged, so one message covers a wrong or missing
  // step and a wrong or missing fault.
  if (step == steps.end() || fault == faults.end())
    throw Refused{"step must be upgrade|auth|hello, fault stall|close|binary"};
  // Of the nine pairs this is the only one refused: before the upgrade there is no WebSocket to
  // carry a binary frame.
  if (step->second == app::LoginStep::upgrade && fault->second == app::LoginFault::binary)
    throw Refused{"the upgrade step cannot send a frame"};
  return {step->second, fault->second};
}

// Refuses new sessions for a while, as a server that is down: at the upgrade (HTTP 503) or, with
// step "auth", by closing the socket on the authentication message. ms 0 lifts a hold.
control::Hold hold(const json& body) {
  // Required even to lift a hold, so a body that forgets "ms" is refused rather than read as 0.
  const std::uint64_t ms = count_of(body, "ms");
  const std::string step = text_of(body, "step", "upgrade");
  if (step != "upgrade" && step != "auth") throw Refused{"step must be upgrade or auth"};
  // 600000 ms is ten minutes. The text spells the number out, so it has to change together with
  // the constant; the same goes for the row and message limits below.
  if (ms > kMaximumHoldMs) throw Refused{"ms must be at most 600000"};
  return {ms, step == "auth" ? app::LoginStep::auth : app::LoginStep::upgrade};
}

control::Event event(const json& body) {
  if (!body.contains("domains") || !body["domains"].is_array()) throw Refused{"domains must be a list"};
  control::Event event;
  for (const json& d : body["domains"]) {
    if (!d.is_string()) throw Refused{"domains must be texts"};
    event.domains.push_back(d.get<std::string>());
  }
  // Without the key the field keeps its default. When given it must be a count, while the actor
  // falls back to 0.
  if (body.contains("sequence")) event.sequence = count_of(body, "sequence");
  event.actor_user_id = body.value("actor_user_id", 0u);
  return event;
}

control::Vector vector(std::string_view action, const json& body) {
  control::Vector vector{action == "vector-write", text_of(body, "codec"), {}};
  // Bytes are decoded for "vector-read" only; a write leaves them empty, as the peer makes its own
  // sample.
  if (!vector.write && !from_base64(text_of(body, "bytes"), vector.bytes))
    throw Refused{"bytes must be base64"};
  return vector;
}

control::GenerateTable generate_table(const json& body) {
  // Braced initialisers run left to right, so a bad path is reported before a bad row count. The
  // seed and the store set here are placeholders, filled in below.
  control::GenerateTable table{table_path_of(body), count_of(body, "rows"), 0, false};
  if (table.rows > kMaximumGeneratedRows) throw Refused{"rows must be at most 10000000"};
  table.seed = body.value("seed", std::uint64_t{0});
  // "store": "database" loads the rows into a database of their own, served by a query.
  const std::string store = text_of(body, "store", "memory");
  // Refusing other names keeps a misspelt "databse" from quietly meaning memory.
  if (store != "memory" && store != "database") throw Refused{"store must be memory or database"};
  table.in_database = store == "database";
  return table;
}

// Options first, as a call sends them; missing ones filter nothing.
control::TableTotals table_totals(const json& body) {
  control::TableTotals totals{table_path_of(body), {json::object()}};
  if (body.contains("arguments")) {
    if (!body["arguments"].is_array()) throw Refused{"arguments must be a list"};
    // The given list replaces the default whole, so an explicit [] leaves no options object at
    // all.
    totals.arguments = body["arguments"].get<std::vector<json>>();
  }
  return totals;
}

control::Rows rows(const json& body) {
  if (!body.contains("table") || !body["table"].is_string()) throw Refused{"table must be a text"};
  if (!body.contains("rows") || !body["rows"].is_array()) throw Refused{"rows must be a list"};
  // Only the outer shape is checked. The table name and each row go on as they came, and the
  // insert refuses what does not fit.
  control::Rows rows{body["table"].get<std::string>(), body["rows"]};
  if (body.contains("foreign_keys")) {
    if (!body["foreign_keys"].is_boolean()) throw Refused{"foreign_keys must be true or false"};
    // False makes the write run with SQLite's foreign key enforcement off; without the key the
    // type's default stands.
    rows.check_references = body["foreign_keys"].get<bool>();
  }
  return rows;
}

control::Upload upload(const json& body) {
  // Looked at first, so {"empty": true, "status": 500} gives status 200 with an empty body and the
  // status is ignored. Without "empty" a status is required.
  if (body.value("empty", false)) return {200, true};
  const std::uint64_t status = count_of(body, "status");
  if (status < 400 || status > 599) throw Refused{"status must be 400..599"};
  return {static_cast<unsigned>(status), false};
}

// Maps an action to its request type. A new action needs a branch here and its name in
// control_actions, plus an overload in Control if it brings a new type.
ControlRequest request_of(std::string_view action, const json& body) {
  if (action == "state" || action == "text-after-handshake" || action == "codecs" || action == "exports" ||
      action == "reset" || action == "release")
    return control::Plain{std::string(action)};
  if (action == "fail" || action == "delay" || action == "stale" || action == "stream")
    return call_fault(action, body);
  if (action == "login") return login_fault(body);
  if (action == "auth-reply") {
    const std::string reply = text_of(body, "reply");
    if (reply != "lag" && reply != "expired") throw Refused{"reply must be lag or expired"};
    return control::AuthReply{reply};
  }
  if (action == "clock") {
    control::Clock clock{body.value("offset_ms", std::int64_t{0}), std::nullopt};
    // The offset and the absolute time are read independently, so a body may carry both, either or
    // neither; with neither, the offset is 0 and no time is set.
    if (body.contains("now_ms")) clock.now_ms = body["now_ms"].get<std::int64_t>();
    return clock;
  }
  if (action == "hold") return hold(body);
  if (action == "calls") {
    control::Calls calls;
    // An absent path leaves the field unset, which is allowed; a path that is present but not a
    // text is refused.
    if (body.contains("path")) calls.path = path_of(body);
    return calls;
  }
  if (action == "hello-ack") {
    if (!body.contains("patch") || !body["patch"].is_object()) throw Refused{"patch must be an object"};
    return control::HelloAck{body["patch"]};
  }
  if (action == "message-limit") {
    // Leaving "bytes" out asks for the maximum, which puts the limit back where a reset would. The
    // upper bound, 4194304, is 4 MiB.
    const std::uint64_t bytes = body.value("bytes", kMaximumMessageLimit);
    if (bytes < kMinimumMessageLimit || bytes > kMaximumMessageLimit)
      throw Refused{"bytes must be 64..4194304"};
    return control::MessageLimit{bytes};
  }
  // A missing username becomes the empty text, which the drop takes as every connection.
  if (action == "drop") return control::Drop{text_of(body, "username")};
  if (action == "event") return event(body);
  if (action == "vector-write" || action == "vector-read") return vector(action, body);
  if (action == "generate-table") return generate_table(body);
  if (action == "table-totals") return table_totals(body);
  if (action == "rows") return rows(body);
  if (action == "upload") return upload(body);
  throw Refused{"unknown control action " + std::string(action)};
}

}  // namespace

ControlParse parse_control(std::string_view action, std::string_view text) {
  // An empty text counts as {}, so actions without arguments need no body. The false turns off
  // parse exceptions: malformed text gives a discarded value, tested next.
  const json body = text.empty() ? json::object() : json::parse(text, nullptr, false);
  // The helpers look fields up by key, so an array or a bare number is stopped here, before any of
  // them runs.
  if (body.is_discarded() || !body.is_object()) return {std::nullopt, "body must be a JSON object"};
  try {
    return {request_of(action, body), {}};
  } catch (const Refused& refused) {
    return {std::nullopt, refused.message};
  } catch (const json::exception& e) {
    // Reached when value() or get() meets the wrong type, such as a text for "offset_ms".
    return {std::nullopt, std::string("bad control value: ") + e.what()};
  }
}

const std::vector<std::string_view>& control_actions() {
  // Kept by hand beside the branches of request_of, which do not consult it. The views point at
  // string literals, so they stay valid for the whole run.
  static const std::vector<std::string_view> actions = {"state",          "text-after-handshake",
                                                        "codecs",         "exports",
                                                        "reset",          "fail",
                                                        "delay",          "stale",
                                                        "stream",         "login",
                                                        "auth-reply",     "clock",
                                                        "hold",           "calls",
                                                        "hello-ack",      "message-limit",
                                                        "drop",           "event",
                                                        "vector-write",   "vector-read",
                                                        "generate-table", "table-totals",
                                                        "rows",           "upload",
                                                        "release"};
  return actions;
}

std::string to_base64(const std::vector<std::uint8_t>& bytes) {
  // Each started group of three bytes takes four characters: 4 bytes give 4 * ((4 + 2) / 3) = 8.
  // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  // The returned length leaves out that NUL.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool from_base64(std::string_view text, std::vector<std::uint8_t>& bytes) {
  // After this check bytes is overwritten, so on a later false its content must not be used.
  if (text.size() % 4 != 0) return false;
  // Room for the full decode before padding is taken off: four characters give three bytes, so 8
  // characters need 6.
  bytes.assign(3 * text.size() / 4, 0);
  const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return false;
  // The padding decodes as zeros; more than two "=" is not base64.
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const auto size = static_cast<std::size_t>(n);
  // The second test keeps the subtraction below from wrapping around when the decoder yields fewer
  // bytes than there are padding signs.
  if (padding > 2 || padding > size) return false;
  // The decoder's count includes the padding zeros: "TQ==" decodes to 3 bytes, and taking off 2
  // leaves the single real one.
  bytes.resize(size - padding);
  return true;
}

}  // namespace peer::net
