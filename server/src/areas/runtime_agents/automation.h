#pragma once

#include "service/dispatch.h"

// The automation of plants on runtime agents: the agents, each plant's script project, the plug-in
// catalog, plug-in installations on an agent and the agents' presence.
namespace peer::areas {

void add_automation_handlers(service::Handlers& handlers);

}  // namespace peer::areas
