#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bounded_list.h"
#include "app/call_log.h"
#include "app/clock.h"
#include "app/dataset.h"
#include "app/events.h"
#include "app/fault_kinds.h"
#include "service/catalog.h"
#include "store/database.h"

namespace SQLite {
class Database;
}

// State shared by every connection of one peer process: the service, the data, the broadcast,
// the clock and the faults armed through the control surface.
namespace peer::app {

struct CallFault {
  std::optional<std::uint32_t> fail_code;
  std::string fail_message;
  std::uint64_t delay_ms = 0;
  bool stale_reply = false;
  StreamFault stream = StreamFault::none;
  std::uint64_t stall_after = 0;  // items sent before a stall
};

// The next upload to the file service answers this status, or a success with an empty body.
struct UploadFault {
  unsigned status = 200;
  bool empty_body = false;
};

// One-shot faults: each applies to the next connection or call it matches, then disarms.
struct Faults {
  std::map<LoginStep, LoginFault> login;
  std::optional<std::string> forced_auth_reply;  // "lag" or "expired"
  std::optional<nlohmann::json> hello_ack_patch;
  bool text_after_handshake = false;
  std::map<std::string, CallFault> calls;  // by endpoint path
  std::optional<UploadFault> upload;

  LoginFault take_login(LoginStep step) {
    const auto it = login.find(step);
    if (it == login.end()) return LoginFault::none;
    const LoginFault f = it->second;
    login.erase(it);
    return f;
  }
  std::optional<CallFault> take_call(const std::string& path) {
    const auto it = calls.find(path);
    if (it == calls.end()) return std::nullopt;
    CallFault f = it->second;
    calls.erase(it);
    return f;
  }
};

// Everything a connection can be told from outside: closing it, by user name or all.
struct ConnectionHandle {
  std::function<std::string()> username;
  std::function<void()> drop;
  // Ends the session's open streams (a reset cannot restore the data under a read in progress).
  std::function<void(const std::string& reason)> end_streams;
  // Lets the session's stalled streams go on.
  std::function<void()> release_streams;
};

// Bounds on what one socket may cost the peer before and after it logs in.
struct ConnectionLimits {
  // An upgraded socket that sends no authentication message in this time is closed.
  std::chrono::milliseconds login_timeout{10'000};
  // The largest message read before the login: the authentication message is 80 characters and a name.
  std::size_t login_message_bytes = 65536;
  // While more than this is queued for a socket, the peer stops reading it and sends no stream items.
  std::size_t queued_output_bytes = 16u << 20;
  // Items a stream may be granted ahead: more credit than this is not kept, so that one large grant
  // cannot make a whole table at once.
  std::uint64_t stream_credit = 256;
  // Streams open at once on one connection; the next one is refused.
  std::size_t open_streams = 256;
  // Items a subscription may hold for a client that gives no credit; past it the subscription fails.
  std::size_t queued_events = 1024;
  // Long calls (exports, large sorts) one connection may have on the worker pool at once.
  std::size_t background_calls = 4;
};

// A table stream served from generated rows instead of the data set.
struct GeneratedTable {
  std::uint64_t rows = 0;
  std::uint64_t seed = 0;
  // Set when the rows were loaded into a database of their own and are served by a query.
  std::shared_ptr<SQLite::Database> database;
};

inline constexpr std::size_t kKeptErrorReports = 100;
inline constexpr std::size_t kKeptExports = 1000;
// A reported error's texts are kept up to this many bytes each.
inline constexpr std::size_t kErrorReportTextBytes = 16384;

struct Context {
  std::unique_ptr<service::Catalog> catalog;
  std::unique_ptr<DataSet> data;
  std::unique_ptr<store::Database> db;  // every mutable record, seeded from the data set
  EventBus events;
  Faults faults;
  Clock clock;
  // Until then (steady time) the peer refuses new sessions at `held_step`: the server is down.
  std::optional<std::chrono::steady_clock::time_point> held_until;
  LoginStep held_step = LoginStep::upgrade;
  CallLog calls;  // kept only with the control surface on
  std::uint64_t maximum_message_bytes = 4194304;
  BoundedList error_reports{kKeptErrorReports};
  std::map<std::string, GeneratedTable> generated_tables;  // by table stream path
  BoundedList exports{kKeptExports};  // the export files sent, in order: what they were, not their arguments
  // Totals of the tables that handlers serve from the database, by table stream path: the count and
  // sums for a call's arguments (options first).
  std::map<std::string, std::function<nlohmann::json(const std::vector<nlohmann::json>&)>> table_totals;
  std::map<std::uint64_t, ConnectionHandle> connections;
  // The file service's login tokens and when each expires (Unix seconds).
  std::map<std::string, std::int64_t> file_tokens;
  std::uint64_t next_connection_id = 1;
  bool control_enabled = false;
  ConnectionLimits limits;
  // Runs a job on the worker pool. Unset (tests on one thread), long calls run inline.
  std::function<void(std::function<void()>)> run_background;

  std::int64_t now_ms() const { return clock.now_ms(); }
  // Whether a new session is refused at this step now (a lapsed hold is forgotten).
  bool held(LoginStep step) {
    if (!held_until) return false;
    if (std::chrono::steady_clock::now() >= *held_until) {
      held_until.reset();
      return false;
    }
    return held_step == step;
  }
};

}  // namespace peer::app
