#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

// The wire's packed DateTime in the peer's JSON form.
namespace peer::service {

// The UTC fields of a moment, the year split over both words: {low, high}.
[[nodiscard]] nlohmann::json wire_date_time(std::int64_t epoch_ms);

}  // namespace peer::service
