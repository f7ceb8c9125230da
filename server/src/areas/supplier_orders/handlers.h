#pragma once

#include "service/dispatch.h"

// Supplier orders and the receipts that fill them.
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

// Orders, receipts and their lists over the store of `app` (its database must outlive the handlers).
void add_supplier_orders_handlers(service::Handlers& handlers, app::Context& app);

}  // namespace peer::areas
