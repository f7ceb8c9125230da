#include "areas/users/handlers.h"

namespace peer::areas {

void add_users_handlers(service::Handlers& /*handlers*/) {}

}  // namespace peer::areas
