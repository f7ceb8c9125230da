#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "service/agent_document.h"

// The plant scripts' form flows, as the demo's agents would run them: each flow says in which phase a
// session opens, which view it shows at each step, and what an operation does. The store keeps the
// sessions; a flow only moves one session's state.
namespace peer::areas::runtime_agents {

using Value = service::agent_document::Value;

struct FlowState {
  std::uint64_t step = 0;
  std::string phase = "pending";
  Value inputs = Value::object();
};

struct Flow {
  std::string name;
  std::string opens = "pending";  // the phase a new session has
  // The view descriptor shown at a state, or null when the state shows none.
  std::function<Value(const FlowState&)> view;
  // Applies an operation to the state; throws store::Refusal when the flow takes no such operation
  // or the input does not fit.
  std::function<void(FlowState&, const std::string& operation, const Value& input)> submit;
};

// The flow of that name, or null.
const Flow* find_flow(const std::string& name);

// Adds a flow that another area brings (a plant's production start), while the peer sets up its
// handlers and before any session opens. A name already known keeps its first flow.
void register_flow(Flow flow);

}  // namespace peer::areas::runtime_agents
