#pragma once

#include "service/dispatch.h"

namespace peer::service {

// The lookups that need more than a canned answer: the generated article catalog, the lookups
// filtered by an argument, and the registries that the settings screens edit.
void add_lookup_handlers(Handlers& handlers);

}  // namespace peer::service
