#pragma once

#include "service/dispatch.h"

namespace peer::service {

// The lookups that need more than a canned answer: the lookups filtered by an argument and the
// registries that the settings screens edit (the article lookups are the articles area's).
void add_lookup_handlers(Handlers& handlers);

}  // namespace peer::service
