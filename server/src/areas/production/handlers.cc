#include "areas/production/handlers.h"

namespace peer::areas {

void add_production_handlers(service::Handlers& /*handlers*/) {}

}  // namespace peer::areas
