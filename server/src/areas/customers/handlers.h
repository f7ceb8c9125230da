#pragma once

#include "service/dispatch.h"

// Customers: the customer registry, its sites and agents.
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

// The list from the store of `app` (its database must outlive the handlers), the customer record,
// the lookups of its form and the customer selects.
void add_customers_handlers(service::Handlers& handlers, app::Context& app);

}  // namespace peer::areas
