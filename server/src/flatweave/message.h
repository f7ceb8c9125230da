#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flatweave/layout.h"

// Reading (with full validation) and writing of no-table flatweave messages. Values are JSON:
// numbers, texts, arrays, objects for structs, {"variant", "value"} for enums, binary for byte slices
// and {"upper", "lower"} for split 64-bit integers.
namespace peer::flatweave {

using json = nlohmann::json;

inline constexpr std::uint64_t kDefaultMaximumMessageBytes = 4194304;
inline constexpr std::uint32_t kDefaultMaximumReferenceDepth = 256;

struct ReadOptions {
  std::uint64_t maximum_message_bytes = kDefaultMaximumMessageBytes;
  std::uint32_t maximum_reference_depth = kDefaultMaximumReferenceDepth;
  // Stop at the final frontier instead of refusing what follows it (argument lists pad between messages).
  bool allow_trailing_bytes = false;
};

struct ReadError {
  std::string code;  // "TRUNCATED", "BAD_ALIGNMENT", ...
  std::string message;
  std::int64_t offset = -1;
};

struct ReadResult {  // NOLINT(bugprone-exception-escape): an empty JSON value never throws
  bool ok = false;
  json value;
  std::uint64_t length = 0;  // the final frontier: the message's own length
  ReadError error;
};

[[nodiscard]] ReadResult read_message(std::span<const std::uint8_t> bytes, const Layout* root,
                                      const ReadOptions& options = {});

// Thrown when a value does not fit its layout; the values come from the peer's own data.
struct WriteError {
  std::string message;
};

[[nodiscard]] std::vector<std::uint8_t> write_message(const Layout* root, const json& value);

// Strict UTF-8 check (RFC 3629); returns the position of the first bad sequence or -1.
std::int64_t find_invalid_utf8(std::span<const std::uint8_t> bytes);
// The number of UTF-16 code units of valid UTF-8 text.
std::uint64_t utf16_length(std::string_view utf8);

}  // namespace peer::flatweave
