#pragma once

#include "service/dispatch.h"

namespace peer::service {

// The logged-in user's own profile (full name and picture) and password. Profiles live in the data
// set's "profiles" object, keyed by user name; pictures and password digests changed by a call are
// kept in memory until the data set is reset.
void add_settings_user_handlers(Handlers& handlers);

}  // namespace peer::service
