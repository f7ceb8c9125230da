#pragma once

#include "service/dispatch.h"

namespace peer::service {

// The simple and tree registries of the settings screens. Each one is kept as the rows of the
// lookup that the rest of the interface reads, so a saved entry shows in its selects at once.
void add_registry_handlers(Handlers& handlers);

// What reading and changing any registry of the settings screens needs (their lookups are open to
// every user, since the other screens' selects read them).
inline const Permission kRegistries = flag("impostazioni.ANAGRAFICHE");

}  // namespace peer::service
