#include "areas/customer_orders/handlers.h"

namespace peer::areas {

void add_customer_orders_handlers(service::Handlers& /*handlers*/) {}

}  // namespace peer::areas
