#pragma once

#include "service/dispatch.h"

// Plant automation agents: plug-ins, views, scripts and their consoles.
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

void add_runtime_agents_handlers(service::Handlers& handlers);

}  // namespace peer::areas
