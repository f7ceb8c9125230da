#pragma once

#include "service/dispatch.h"

// Settings: the registries beyond those of service/lookups_*.cc, inventory settings.
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

void add_settings_handlers(service::Handlers& handlers);

}  // namespace peer::areas
