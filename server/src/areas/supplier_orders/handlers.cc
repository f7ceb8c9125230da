#include "areas/supplier_orders/handlers.h"

namespace peer::areas {

void add_supplier_orders_handlers(service::Handlers& /*handlers*/) {}

}  // namespace peer::areas
