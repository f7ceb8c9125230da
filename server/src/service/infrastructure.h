#pragma once

#include "service/dispatch.h"

namespace peer::service {

// Behaviours of the infrastructure modules: events, general, table_exports, utils_error_reporting
// and utils_fileserver (the general lookups come from the data set's canned responses), and the
// permissions of everything the data set answers without a handler (added first, so that an area's
// own handler for one of those paths brings its own permission).
void add_infrastructure_handlers(Handlers& handlers);
// The permissions alone of the endpoints the data set answers.
void add_data_set_permissions(Handlers& handlers);

}  // namespace peer::service
