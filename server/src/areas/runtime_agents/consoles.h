#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "service/agent_document.h"

// The plant consoles whose answers follow a session: an OPC UA server's address space, a Modbus scan
// that advances with the peer's clock, and the alarm log. A session is named by the client's UUID and
// belongs to the user who opened it; "close" ends it. Refusals are store::Refusal with the client's texts.
namespace peer::areas::runtime_agents {

using Value = service::agent_document::Value;

struct ConsoleCall {
  std::uint32_t user_id = 0;
  std::string session;
  std::string console;
  std::string operation;
  Value input;
  std::int64_t now_ms = 0;
};

// The answer of a session console (null when the operation has nothing to say), or nothing when the
// console is not one of them.
std::optional<Value> session_console(const ConsoleCall& call);

// Forgets a session; closing an unknown one does nothing.
void end_console_session(std::uint32_t user_id, const std::string& session);

// Sessions open now (for tests).
std::size_t open_console_sessions();

}  // namespace peer::areas::runtime_agents
