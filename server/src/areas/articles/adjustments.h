#pragma once

#include "service/dispatch.h"

// Stock counts: the whole count of a stocktake in one call, recorded as manual adjustments of the stock
// ledger in one transaction.
namespace peer::areas {

void add_article_adjustment_handlers(service::Handlers& handlers);

}  // namespace peer::areas
