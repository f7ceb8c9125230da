#pragma once

#include "service/dispatch.h"

// Suppliers: the supplier registry and its contacts.
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

// The list from the store of `app` (its database must outlive the handlers), the supplier record and
// the supplier select.
void add_suppliers_handlers(service::Handlers& handlers, app::Context& app);

}  // namespace peer::areas
