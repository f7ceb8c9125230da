#pragma once

#include "service/dispatch.h"

namespace peer::service {

// The municipality registry. Each municipality is one row of `general::get_comuni`: the lookup's
// fields "0" to "3" and the registry's own (cap, istat, prefisso, nazione, cod_fisco, provincia_e,
// editable) side by side, so a saved municipality is in the municipality select at once.
void add_municipality_handlers(Handlers& handlers);

}  // namespace peer::service
