#include "areas/machines/handlers.h"

namespace peer::areas {

void add_machines_handlers(service::Handlers& /*handlers*/) {}

}  // namespace peer::areas
