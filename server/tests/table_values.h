#pragma once

#include <cstdint>

#include <vector>

#include <nlohmann/json.hpp>

#include "tavix/frame.h"

// Values of table calls and rows in the peer's JSON form, shared by the table suites.
namespace peer::testing {

using nlohmann::json;
using tavix::FrameKind;
using Bytes = std::vector<std::uint8_t>;
__extension__ typedef __int128 Int128;

inline constexpr const char* kArticles = "articoli_main_page::get_articoli";

inline nlohmann::json none() { return {{"variant", "None"}}; }
inline nlohmann::json some(nlohmann::json v) { return {{"variant", "Some"}, {"value", std::move(v)}}; }

// A split 64-bit integer {upper, lower} as its signed value.
inline std::int64_t int64_of(const nlohmann::json& split) {
  return static_cast<std::int64_t>((split.at("upper").get<std::uint64_t>() << 32) |
                                   split.at("lower").get<std::uint64_t>());
}

}  // namespace peer::testing
