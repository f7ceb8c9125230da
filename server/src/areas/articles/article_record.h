#pragma once

#include <nlohmann/json.hpp>

#include "store/articles.h"

// The article record of the wire (`ArticleForm` in the peer's JSON form) and the store's article.
namespace peer::areas::articles {

// Throws nlohmann::json::exception for a value that is not an article record.
[[nodiscard]] store::Article article_of(const nlohmann::json& record);
[[nodiscard]] nlohmann::json record_of(const store::Article& article);

}  // namespace peer::areas::articles
