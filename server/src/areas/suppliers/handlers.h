#pragma once

#include "service/dispatch.h"

// Suppliers: the supplier registry and its contacts.
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

void add_suppliers_handlers(service::Handlers& handlers);

}  // namespace peer::areas
