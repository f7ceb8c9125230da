#pragma once

#include "app/context.h"
#include "service/dispatch.h"

// Production orders, their bills of materials, quality control and completed production.
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

// The lists also give the control surface their totals, from the same queries.
void add_production_handlers(service::Handlers& handlers, app::Context& app);

}  // namespace peer::areas
