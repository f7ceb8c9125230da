#include "areas/runtime_agents/handlers.h"

namespace peer::areas {

void add_runtime_agents_handlers(service::Handlers& /*handlers*/) {}

}  // namespace peer::areas
