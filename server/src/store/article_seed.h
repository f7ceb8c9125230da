#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstddef>
#include <optional>

#include <nlohmann/json.hpp>

// The demo articles and their stock, written into a freshly seeded store: the articles of the data set's
// "article_catalog" recipe (app::DemoCatalog), their supplier links, bills of materials, quality-control
// parameters, prices, an opening stock count, receipts and ordered quantities.
namespace peer::store {

// `document` is the data set's merged document (its "tables" aside); `article_count` replaces the
// recipe's count (a large variant for benchmarks). Throws StoreError for a malformed recipe.
void seed_articles(SQLite::Database& db, const nlohmann::json& document,
                   std::optional<std::size_t> article_count);

}  // namespace peer::store
