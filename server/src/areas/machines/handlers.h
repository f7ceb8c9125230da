#pragma once

#include "service/dispatch.h"

// Machine connection: the machine catalog, real-time status and per-article configuration.
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

void add_machines_handlers(service::Handlers& handlers);

}  // namespace peer::areas
