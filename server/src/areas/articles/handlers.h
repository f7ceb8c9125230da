#pragma once

#include "service/dispatch.h"

// Articles and the stock ledger: the article registry, stock levels, movements and inventory operations.
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

void add_articles_handlers(service::Handlers& handlers);

}  // namespace peer::areas
