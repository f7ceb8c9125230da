#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "service/agent_document.h"
#include "store/database.h"

// The runtime-agents area: each plant's script views and the script-form sessions opened on them.
// A session belongs to the user who opened it; another user's session is not found. Every answer is
// a ScriptFormSession value {id, version, phase, view (absent when none), title}; refusals are Refusal
// with the client's texts.
namespace peer::store::runtime_agents {

using Value = service::agent_document::Value;

struct ScriptView {
  std::uint32_t plant_id = 0;
  std::string id;
  std::string title;
  std::string flow;
};

// The plant's views in their order.
std::vector<ScriptView> script_views(Database& db, std::uint32_t plant_id);

// Opens a session on one of the plant's views ("Modulo X non trovato" when it has none of that id).
Value open_view(Database& db, std::uint32_t plant_id, const std::string& view_id, std::uint32_t user_id);

// Opens a session of a named flow for another area's operation (a production start opens its form
// this way); `title` is the session's title.
Value open_flow(Database& db, std::uint32_t plant_id, const std::string& flow, const std::string& title,
                std::uint32_t user_id);

Value session(Database& db, const std::string& id, std::uint32_t user_id);

// Runs an operation on the session at exactly `version`; the answer carries the next version.
Value submit(Database& db, const std::string& id, std::uint32_t user_id, std::uint64_t version,
             const std::string& operation, const Value& input);

// Ends the session unless it is complete; cancelling twice changes nothing.
void cancel(Database& db, const std::string& id, std::uint32_t user_id);

}  // namespace peer::store::runtime_agents
