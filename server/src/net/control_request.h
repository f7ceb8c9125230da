#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/fault_kinds.h"

// A control request read from its action and JSON body and checked in full before the peer's state is
// touched, so that a refused request changes nothing. Names of endpoints, codecs and tables are checked
// later, against the running peer.
namespace peer::net {

// A hold longer than this is a mistake in a test, not a server that is down.
inline constexpr std::uint64_t kMaximumHoldMs = 600000;
// Generated tables stay below this many rows, so that a sorted one keeps its keys in memory.
inline constexpr std::uint64_t kMaximumGeneratedRows = 10000000;
inline constexpr std::uint64_t kMinimumMessageLimit = 64;
inline constexpr std::uint64_t kMaximumMessageLimit = 4194304;

namespace control {

// Requests that carry nothing: "state", "text-after-handshake", "codecs", "exports", "reset".
struct Plain {
  std::string action;
};
struct CallFault {
  enum class Kind { fail, delay, stale, stream };
  Kind kind = Kind::fail;
  std::string path;
  std::uint32_t code = 15;
  std::string message = "Injected failure";
  std::uint64_t delay_ms = 1000;
  app::StreamFault stream = app::StreamFault::none;
  std::uint64_t stall_after = 0;
};
struct LoginFault {
  app::LoginStep step = app::LoginStep::upgrade;
  app::LoginFault fault = app::LoginFault::none;
};
struct AuthReply {
  std::string reply;  // "lag" or "expired"
};
struct Clock {
  std::int64_t offset_ms = 0;
  std::optional<std::int64_t> now_ms;
};
struct Hold {
  std::uint64_t ms = 0;
  app::LoginStep step = app::LoginStep::upgrade;
};
struct Calls {
  std::optional<std::string> path;
};
struct HelloAck {
  nlohmann::json patch;
};
struct MessageLimit {
  std::uint64_t bytes = kMaximumMessageLimit;
};
struct Drop {
  std::string username;  // empty: every connection
};
struct Event {
  std::vector<std::string> domains;
  std::optional<std::uint64_t> sequence;
  std::uint32_t actor_user_id = 0;
};
struct Vector {
  bool write = false;
  std::string codec;
  std::vector<std::uint8_t> bytes;  // what the client wrote, for a read
};
struct GenerateTable {
  std::string path;
  std::uint64_t rows = 0;
  std::uint64_t seed = 0;
  bool in_database = false;
};
struct TableTotals {
  std::string path;
  std::vector<nlohmann::json> arguments;
};
struct Rows {
  std::string table;
  nlohmann::json rows;  // a list
  // False for what a sound store never holds (a movement of an article it does not have).
  bool check_references = true;
};
// The next upload to the file service: refused with `status`, or answered with an empty body.
struct Upload {
  unsigned status = 500;
  bool empty_body = false;
};

}  // namespace control

using ControlRequest =
    std::variant<control::Plain, control::CallFault, control::LoginFault, control::AuthReply, control::Clock,
                 control::Hold, control::Calls, control::HelloAck, control::MessageLimit, control::Drop,
                 control::Event, control::Vector, control::GenerateTable, control::TableTotals, control::Rows,
                 control::Upload>;

struct ControlParse {
  std::optional<ControlRequest> request;
  std::string refusal;  // why, when there is no request
};

[[nodiscard]] ControlParse parse_control(std::string_view action, std::string_view body);

// The control surface's names of its actions, for the fuzzer and the tests.
[[nodiscard]] const std::vector<std::string_view>& control_actions();

// Base64 as the vectors carry bytes; false for text that is not base64.
[[nodiscard]] std::string to_base64(const std::vector<std::uint8_t>& bytes);
[[nodiscard]] bool from_base64(std::string_view text, std::vector<std::uint8_t>& bytes);

}  // namespace peer::net
