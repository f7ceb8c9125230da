#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The 32-byte Tavix frame header, the frame kinds, the remote error codes and the fixed bodies.
namespace peer::tavix {

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::uint16_t kProtocolMajor = 2;
inline constexpr std::size_t kMaximumArguments = 17;

enum class FrameKind : std::uint8_t {
  hello = 1,
  hello_ack = 2,
  request = 3,
  response = 4,
  error = 5,
  cancel = 6,
  release_object = 7,
  stream_credit = 8,
  stream_item = 9,
  stream_end = 10,
  stream_error = 11,
  stream_cancel = 12,
  client_stream_data = 15,
  client_stream_end = 16,
  client_stream_cancel = 17,
};

enum class ErrorCode : std::uint32_t {
  malformed_frame = 1,
  unsupported_protocol = 2,
  message_too_large = 3,
  unknown_route = 4,
  incompatible_schema = 5,
  unauthorized = 6,
  invalid_resource = 7,
  wrong_resource_type = 8,
  resource_limit = 9,
  request_limit = 10,
  cancelled = 11,
  stream_closed = 12,
  backpressure = 13,
  serialization = 14,
  handler = 15,
  transport = 16,
  internal = 17,
  timeout = 18,
};

inline constexpr std::uint8_t kReturnedStream = 16;

struct FrameHeader {
  FrameKind kind = FrameKind::hello;
  std::uint8_t flags = 0;
  std::uint32_t route = 0;
  std::uint32_t body_length = 0;
  std::uint64_t request = 0;   // generation << 32 | slot; the item number in stream frames
  std::uint64_t resource = 0;  // generation << 32 | slot
};

struct Frame {
  FrameHeader header;
  std::span<const std::uint8_t> body;
};

struct FrameError {
  ErrorCode code = ErrorCode::malformed_frame;
  std::string message;
};

// Reads and checks a received frame against the message limit, in the order the client checks.
[[nodiscard]] bool parse_frame(std::span<const std::uint8_t> bytes, std::uint64_t maximum_body, Frame& frame,
                               FrameError& error);

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;

// The header of a frame whose body is `body_length` bytes long (sent before the body, uncopied).
[[nodiscard]] HeaderBytes encode_header(const FrameHeader& header, std::size_t body_length);
[[nodiscard]] std::vector<std::uint8_t> encode_frame(const FrameHeader& header,
                                                     std::span<const std::uint8_t> body);
// An error body: the u32 code, then the message as UTF-8.
[[nodiscard]] std::vector<std::uint8_t> encode_error_body(ErrorCode code, std::string_view message);
[[nodiscard]] std::vector<std::uint8_t> encode_error(FrameKind kind, std::uint64_t request,
                                                     std::uint64_t resource, ErrorCode code,
                                                     std::string_view message);

// Splits an argument body into its argument messages, checking the offset table and the zero gaps.
// The length of each argument is found by reading it, so the caller passes a reader.
struct ArgumentSlices {
  std::vector<std::span<const std::uint8_t>> regions;  // from each argument's offset to the next one's
};
[[nodiscard]] bool split_arguments(std::span<const std::uint8_t> body, std::size_t count,
                                   ArgumentSlices& slices, std::string& error);
// Builds an argument body from complete messages (used by tests and by the fuzz corpus).
[[nodiscard]] std::vector<std::uint8_t> join_arguments(
    const std::vector<std::vector<std::uint8_t>>& arguments);

}  // namespace peer::tavix
