#pragma once

#include "service/dispatch.h"

// Production orders, their bills of materials, quality control and completed production.
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

void add_production_handlers(service::Handlers& handlers);

}  // namespace peer::areas
