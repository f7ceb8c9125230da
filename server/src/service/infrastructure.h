#pragma once

#include "service/dispatch.h"

namespace peer::service {

// Behaviours of the infrastructure modules: events, general, table_exports, utils_error_reporting
// and utils_fileserver (the general lookups come from the data set's canned responses).
void add_infrastructure_handlers(Handlers& handlers);

}  // namespace peer::service
