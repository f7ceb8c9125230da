#pragma once

#include "service/dispatch.h"

// Customer orders and the shipments that fill them.
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

void add_customer_orders_handlers(service::Handlers& handlers, app::Context& app);

}  // namespace peer::areas
