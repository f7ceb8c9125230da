#pragma once

#include "service/dispatch.h"

// Articles and the stock ledger: the article registry, stock levels, movements and inventory operations.
// Its handlers read and write its own tables through store/ interfaces; other areas' records only
// through theirs.
namespace peer::areas {

// The lists and the article record from the store of `app` (its database must outlive the handlers),
// the article lookups, and the receipts of an article from the stock ledger.
void add_articles_handlers(service::Handlers& handlers, app::Context& app);

}  // namespace peer::areas
