#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <nlohmann/json.hpp>

// Two years of stock history for the demo: every kind of operation on a few articles, and one article
// with a very long movements list. Each generated sequence enters and leaves stock by the same
// quantities at every location, so the balances the articles' seed leaves are kept as they are.
namespace peer::store {

// Reads the data set's "stock_history" section (without one only the articles' stock is valued). Throws
// StoreError for a malformed section.
void seed_stock_history(SQLite::Database& db, const nlohmann::json& document);

}  // namespace peer::store
