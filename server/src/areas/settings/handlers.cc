#include "areas/settings/handlers.h"

namespace peer::areas {

void add_settings_handlers(service::Handlers& /*handlers*/) {}

}  // namespace peer::areas
