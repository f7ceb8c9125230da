#include "service/lookups.h"

#include <map>
#include <string>

#include "service/lookups_agents.h"
#include "service/lookups_municipalities.h"
#include "service/lookups_registry.h"
#include "service/lookups_rows.h"
#include "store/registries.h"

namespace peer::service {

namespace {}  // namespace

void add_lookup_handlers(Handlers& handlers) {
  add_registry_handlers(handlers);
  add_municipality_handlers(handlers);
  add_agent_handlers(handlers);
  add_payment_method_handlers(handlers);
}

}  // namespace peer::service
