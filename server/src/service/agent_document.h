#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

// Agent documents: a JSON value flattened into the preorder nodes of the Document record, and back.
// The limits, checks and failure texts are the client's; the peer reads a received document whole.
namespace peer::service::agent_document {

// Member order matters to the values documents carry (forms list their fields in schema order).
using Value = nlohmann::ordered_json;

inline constexpr std::size_t kMaxNodes = 16384;
inline constexpr std::size_t kMaxDepth = 64;

// One of the client's failures: its class (a range error for limits and malformed nodes, a type error
// for cycles, unsupported values, bad kinds and child counts) and its text.
struct DocumentError {
  enum class Class { range, type };
  Class type = Class::range;
  std::string text;

  [[nodiscard]] const char* class_name() const { return type == Class::range ? "RangeError" : "TypeError"; }
};

// The Document record ({"nodes": [...]}) of a value. Integers give kind 2, except non-negative ones
// above 2^53 - 1 (kind 3); floating numbers kind 4. Throws DocumentError.
[[nodiscard]] nlohmann::json encode(const Value& value);

// The value of a Document record as the message reader gives it. Throws DocumentError.
[[nodiscard]] Value decode(const nlohmann::json& document);

}  // namespace peer::service::agent_document
