/*
 * Turns one action name and its body text into a change to, or a report on, the shared
 * app::Context. handle_control has parse_control check the request into a variant, then std::visit
 * picks the Control overload for the type it holds, and done or refused builds the answer. A
 * Control lives for one request, so what must last between requests is kept in the context: armed
 * faults, generated tables, the clock, the hold and the message limit. A request refused while
 * parsing reaches no overload and changes nothing.
 */
#include "net/control.h"

#include <sqlite3.h>

#include "app/log.h"
#include "flatweave/message.h"
#include "net/control_request.h"
#include "service/generated_sql.h"
#include "service/sample_value.h"
#include "service/tables.h"
#include "store/rows.h"

namespace peer::net {

using nlohmann::json;

namespace {

ControlReply refused(std::string message) { return ControlReply{false, json{{"error", std::move(message)}}}; }
// The default is an empty object rather than null, so a reply with nothing to report still has an
// object as its body.
ControlReply done(json body = json::object()) { return ControlReply{true, std::move(body)}; }

// Carries out one checked request on the running peer.
class Control {
 public:
  explicit Control(app::Context& context) : context_(context) {}

  ControlReply operator()(const control::Plain& request) {
    if (request.action == "state") return state();
    if (request.action == "text-after-handshake") {
      context_.faults.text_after_handshake = true;
      return done();
    }
    if (request.action == "codecs") {
      json names = json::array();
      for (const auto& [name, layout] : context_.catalog->codecs) names.push_back(name);
      return done({{"codecs", names}});
    }
    if (request.action == "exports") return done({{"exports", context_.exports.to_json()}});
    if (request.action == "release") {
      // The stall ends too: a stream the client opens again after the release must not hold anew.
      for (auto& [path, fault] : context_.faults.calls) {
        // Only a stall is disarmed; another stream fault, or a fail or delay armed on the same
        // path, stays in place.
        if (fault.stream == app::StreamFault::stall) fault.stream = app::StreamFault::none;
      }
      for (const auto& [id, handle] : context_.connections) {
        // The callback can be unset, so it is tested before the call.
        if (handle.release_streams) handle.release_streams();
      }
      return done();
    }
    // Any action not matched above ends here. A new argument-free action in request_of needs its
    // own branch before this line, or it would wipe the peer's data.
    return reset();
  }

  ControlReply operator()(const control::CallFault& request) {
    const service::Endpoint* endpoint = context_.catalog->find(request.path);
    if (endpoint == nullptr) return refused("unknown endpoint path");
    // The record is created on first use, after the lookup, so an unknown path adds no entry. Each
    // kind below writes only its own fields, so faults add up: a "delay" armed after a "fail"
    // leaves both set for the path.
    app::CallFault& fault = context_.faults.calls[endpoint->path];
    switch (request.kind) {
      case control::CallFault::Kind::fail:
        fault.fail_code = request.code;
        fault.fail_message = request.message;
        break;
      case control::CallFault::Kind::delay:
        fault.delay_ms = request.delay_ms;
        break;
      case control::CallFault::Kind::stale:
        fault.stale_reply = true;
        break;
      case control::CallFault::Kind::stream:
        fault.stream = request.stream;
        // Parsing fills this count for a stall only, so arming another stream fault puts the
        // default over an earlier stall's count.
        fault.stall_after = request.stall_after;
        break;
    }
    return done();
  }

  ControlReply operator()(const control::LoginFault& request) {
    // One fault is kept per step: a second one for the same step replaces the first, while faults
    // on different steps stand side by side.
    context_.faults.login[request.step] = request.fault;
    return done();
  }

  ControlReply operator()(const control::AuthReply& request) {
    context_.faults.forced_auth_reply = request.reply;
    return done();
  }

  ControlReply operator()(const control::Clock& request) {
    context_.clock.set(request.offset_ms, request.now_ms);
    // Read back after the set, so the caller gets the time the peer now reports rather than the
    // one it asked for.
    return done({{"nowMs", context_.now_ms()}});
  }

  ControlReply operator()(const control::Hold& request) {
    // Any earlier hold is cleared first, which is all that ms 0 needs. The deadline uses the
    // steady clock, so moving context_.clock neither shortens nor extends a hold, and the bound
    // checked in parsing keeps the addition from overflowing.
    context_.held_until.reset();
    if (request.ms > 0)
      context_.held_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.ms);
    context_.held_step = request.step;
    return done({{"ms", request.ms}, {"step", request.step == app::LoginStep::auth ? "auth" : "upgrade"}});
  }

  ControlReply operator()(const control::Calls& request) {
    std::string path;
    if (request.path) {
      const service::Endpoint* endpoint = context_.catalog->find(*request.path);
      if (endpoint == nullptr) return refused("unknown endpoint path");
      path = endpoint->path;
    }
    return done({{"calls", context_.calls.entries(path)}});
  }

  ControlReply operator()(const control::HelloAck& request) {
    context_.faults.hello_ack_patch = request.patch;
    return done();
  }

  ControlReply operator()(const control::MessageLimit& request) {
    context_.maximum_message_bytes = request.bytes;
    return done();
  }

  ControlReply operator()(const control::Drop& request) {
    // The callbacks are copied out before any of them runs, so a drop that removes its entry from
    // the connections cannot disturb the loop over them. An empty username matches every
    // connection.
    std::vector<std::function<void()>> drops;
    for (const auto& [id, handle] : context_.connections) {
      if (request.username.empty() || handle.username() == request.username) drops.push_back(handle.drop);
    }
    for (const auto& drop : drops) drop();
    return done({{"dropped", drops.size()}});
  }

  ControlReply operator()(const control::Event& request) {
    return done(context_.events.publish(request.actor_user_id, request.domains, request.sequence));
  }

  // Cross-language vectors: the peer writes a sample of a codec's type, or reads bytes the client wrote.
  ControlReply operator()(const control::Vector& request) {
    const auto codec = context_.catalog->codecs.find(request.codec);
    if (codec == context_.catalog->codecs.end()) return refused("unknown codec");
    if (request.write) {
      const json value = service::sample_value(codec->second);
      try {
        // The JSON value goes out beside its encoded bytes, so the other side can decode the bytes
        // and compare.
        return done({{"value", value}, {"bytes", to_base64(flatweave::write_message(codec->second, value))}});
      } catch (const flatweave::WriteError& e) {
        return refused("sample does not fit: " + e.message);
      }
    }
    const flatweave::ReadResult r = flatweave::read_message(request.bytes, codec->second);
    // Bytes that do not decode are a result, not a refusal: the control reply itself succeeds and
    // its body carries "ok": false with the reader's code and message.
    if (!r.ok) return done({{"ok", false}, {"code", r.error.code}, {"message", r.error.message}});
    return done({{"ok", true}, {"value", r.value}});
  }

  ControlReply operator()(const control::GenerateTable& request) {
    const service::Endpoint* table = table_of(request.path);
    if (table == nullptr) return refused("path must name a table stream");
    // The null database stands for rows kept in memory; the branch below fills it only when the
    // request asks for a database.
    app::GeneratedTable generated{request.rows, request.seed, nullptr};
    if (request.in_database) {
      try {
        generated.database = service::generated_database(*table, request.rows, request.seed,
                                                         service::table_rules(*context_.data, table->path));
      } catch (const std::exception& e) {
        return refused(e.what());
      }
    }
    // Stored only once generation has succeeded, so a refusal leaves the path's earlier table as
    // it was. A success replaces it.
    context_.generated_tables[table->path] = generated;
    return done({{"path", table->path},
                 {"rows", request.rows},
                 {"seed", request.seed},
                 {"store", request.in_database ? "database" : "memory"}});
  }

  // The count and exact sums of a table stream's rows for some arguments.
  ControlReply operator()(const control::TableTotals& request) {
    const service::Endpoint* table = table_of(request.path);
    if (table == nullptr) return refused("path must name a table stream");
    try {
      return done(service::totals_of(context_, *table, request.arguments));
    } catch (const service::ViewError& e) {
      return refused(e.message);
    }
  }

  // Rows a test adds to one table of the store, all or none.
  ControlReply operator()(const control::Rows& request) {
    // The pragma takes effect outside a transaction only, so it is set around the write.
    struct UncheckedReferences {
      SQLite::Database& db;
      bool unchecked;
      UncheckedReferences(SQLite::Database& d, bool u) : db(d), unchecked(u) {
        // If this throws, the try below has not been entered yet, and handle_control reports the
        // failure.
        if (unchecked) db.exec("PRAGMA foreign_keys = OFF");
      }
      // A copy's destructor would turn the checks back on while the write still needs them off.
      UncheckedReferences(const UncheckedReferences&) = delete;
      UncheckedReferences& operator=(const UncheckedReferences&) = delete;
      ~UncheckedReferences() {
        // The C call returns an error code where db.exec would throw, and a throw from a
        // destructor would end the process. Turning enforcement on again does not check rows
        // already inserted, so dangling references stay in the store.
        if (unchecked) sqlite3_exec(db.getHandle(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
      }
    } const references(context_.db->sql(), !request.check_references);
    try {
      context_.db->write([&] { store::insert_rows(context_.db->sql(), request.table, request.rows); });
    } catch (const store::StoreError& e) {
      return refused(e.message);
    } catch (const SQLite::Exception& e) {
      return refused(e.what());
    }
    return done({{"inserted", request.rows.size()}});
  }

  ControlReply operator()(const control::Upload& request) {
    context_.faults.upload = app::UploadFault{request.status, request.empty_body};
    return done();
  }

 private:
  // An unknown path and an endpoint of another kind both give null, so callers need one test and
  // one message.
  const service::Endpoint* table_of(const std::string& path) {
    const service::Endpoint* e = context_.catalog->find(path);
    return e != nullptr && e->kind == service::EndpointKind::table ? e : nullptr;
  }

  ControlReply state() {
    json users = json::array();
    // One entry per connection, so a user with two sockets is listed twice and the list is as long
    // as "connections".
    for (const auto& [id, handle] : context_.connections) users.push_back(handle.username());
    return done({{"connections", context_.connections.size()},
                 {"users", users},
                 {"subscribers", context_.events.subscribers()},
                 {"errorReports", context_.error_reports.to_json()},
                 {"maximumMessageBytes", context_.maximum_message_bytes},
                 {"nowMs", context_.now_ms()}});
  }

  ControlReply reset() {
    // An open table stream holds a read on the database, which the restore cannot replace.
    for (const auto& [id, handle] : context_.connections) {
      // Only streams are ended; no connection's drop is called here.
      if (handle.end_streams) handle.end_streams("the peer's data was reset");
    }
    context_.data->reset();
    context_.db->restore_seed();
    context_.generated_tables.clear();
    context_.exports.clear();
    context_.events.reset();
    // One assignment clears the call, login, upload, hello-ack and other faults together, so a
    // fault added to app::Faults is covered without a change here.
    context_.faults = app::Faults{};
    context_.error_reports.clear();
    context_.clock.restore();
    // held_step keeps its last value; clearing the deadline is what lifts the hold.
    context_.held_until.reset();
    context_.calls.clear();
    context_.maximum_message_bytes = kMaximumMessageLimit;
    return done();
  }

  app::Context& context_;
};

}  // namespace

ControlReply handle_control(app::Context& context, const std::string& action, const std::string& text) {
  // The refusal returns before the log line, so the log names only actions that passed parsing.
  ControlParse parsed = parse_control(action, text);
  if (!parsed.request) return refused(std::move(parsed.refusal));
  app::log_line("control " + action);
  try {
    // Every type in the variant needs an overload in Control, or this line does not compile.
    return std::visit(Control(context), *parsed.request);
  } catch (const json::exception& e) {
    // json::exception derives from std::exception, so its handler has to come first to give this
    // wording.
    return refused(std::string("bad control value: ") + e.what());
  } catch (const std::exception& e) {
    // Told to the test that asked, rather than a socket closed without an answer.
    return refused("control " + action + " failed: " + e.what());
  }
}

}  // namespace peer::net
