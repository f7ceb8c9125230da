#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <nlohmann/json.hpp>

// Two years of stock history for the demo: every kind of operation on a few articles, and one article
// with a very long movements list. Each generated sequence enters and leaves stock by the same
// quantities at every location, so the balances the articles' seed leaves are kept as they are. Only an
// article with a bill is produced: its productions draw the bill's components, which receipts deliver to
// the production department beforehand by as much as they draw. The busy article is given the bill the
// data set names for it; the others are bought, and go to the production department and back instead.
namespace peer::store {

// Reads the data set's "stock_history" section (without one only the articles' stock is valued). Throws
// StoreError for a malformed section. Records through the ledger's writer, in the caller's transaction.
void seed_stock_history(SQLite::Database& db, const nlohmann::json& document);

}  // namespace peer::store
