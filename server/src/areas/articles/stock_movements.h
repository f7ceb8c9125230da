#pragma once

#include "service/dispatch.h"

namespace peer::areas {

// An article's movements, an operation's details, where an article is used and the valued inventory at
// a date, with their exports. Read-only: none publishes an event.
void add_stock_movement_handlers(service::Handlers& handlers, app::Context& app);

}  // namespace peer::areas
