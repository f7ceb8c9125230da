#pragma once

#include "service/dispatch.h"

namespace peer::service {

// The sales agent and payment method registries. Each entry is one row of its lookup
// (`general::get_agenti`, `general::get_metodi_di_pagamento`): the id and label as fields "0" and "1",
// the registry's own fields beside them.
void add_agent_handlers(Handlers& handlers);
void add_payment_method_handlers(Handlers& handlers);

}  // namespace peer::service
