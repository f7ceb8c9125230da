#pragma once

#include "service/dispatch.h"

// User management: accounts and permissions (the user's own profile is service/settings_user.cc).
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

void add_users_handlers(service::Handlers& handlers);

}  // namespace peer::areas
