#pragma once

#include "service/dispatch.h"

namespace peer::service {

// The logged-in user's own profile (full name and picture) and password, read from and written to the
// users' store; a new picture announces "user-profile".
void add_settings_user_handlers(Handlers& handlers);

}  // namespace peer::service
