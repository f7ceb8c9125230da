#pragma once

#include "service/dispatch.h"

// Customers: the customer registry, its sites and agents.
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

void add_customers_handlers(service::Handlers& handlers);

}  // namespace peer::areas
