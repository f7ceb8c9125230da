#include "areas/suppliers/handlers.h"

namespace peer::areas {

void add_suppliers_handlers(service::Handlers& /*handlers*/) {}

}  // namespace peer::areas
