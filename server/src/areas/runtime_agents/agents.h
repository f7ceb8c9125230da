#pragma once

#include "service/dispatch.h"

// An agent's own settings (name, updates, bindings, credentials), its removal, and the critical events
// the agents report; then what agents print: the output of a plant's scripts or of an agent, and the
// script console on the agent that runs a plant.
namespace peer::areas {

void add_agent_handlers(service::Handlers& handlers);
void add_output_handlers(service::Handlers& handlers);

}  // namespace peer::areas
