#include "areas/customers/handlers.h"

namespace peer::areas {

void add_customers_handlers(service::Handlers& /*handlers*/) {}

}  // namespace peer::areas
