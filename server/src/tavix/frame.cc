/*
 * Packs and unpacks Tavix frames, a fixed header followed by a body, and the argument layout
 * inside a body: a table of 32-bit offsets, then arguments starting at multiples of 16. Parsing
 * and splitting return views into the caller's bytes, which must outlive them, while encoding and
 * joining build new buffers. Numbers are copied in the machine's own byte order, so both ends must
 * share it.
 */
#include "tavix/frame.h"

#include <cstring>

namespace peer::tavix {

namespace {

// Copies the bytes because p may not be aligned for T. The caller must have checked that sizeof(T)
// bytes are there.
template <class T>
T load(const std::uint8_t* p) {
  T v{};
  std::memcpy(&v, p, sizeof(T));
  return v;
}

template <class T>
void store(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}

// Rounds up to a multiple of 16: 0 stays 0, 4 becomes 16, 16 stays 16 and 17 becomes 32.
std::size_t align16(std::size_t v) { return (v + 15) & ~std::size_t{15}; }

}  // namespace

bool parse_frame(std::span<const std::uint8_t> bytes, std::uint64_t maximum_body, Frame& frame,
                 FrameError& error) {
  // Must come first, as the reads at fixed offsets below rely on a complete header.
  if (bytes.size() < kHeaderSize) {
    error = {ErrorCode::malformed_frame, "Tavix frame is shorter than its header"};
    return false;
  }
  if (std::memcmp(bytes.data(), "TVX1", 4) != 0) {
    error = {ErrorCode::malformed_frame, "Tavix frame magic mismatch"};
    return false;
  }
  const auto body_length = load<std::uint32_t>(bytes.data() + 12);
  // Tested before the length comparison, so an oversized frame is reported as too large even when
  // its bytes do not add up.
  if (body_length > maximum_body) {
    error = {ErrorCode::message_too_large, "Tavix frame exceeds maximumMessageBytes"};
    return false;
  }
  if (kHeaderSize + body_length != bytes.size()) {
    error = {ErrorCode::malformed_frame, "Tavix frame length mismatch"};
    return false;
  }
  if (load<std::uint16_t>(bytes.data() + 4) != kProtocolMajor) {
    error = {ErrorCode::unsupported_protocol, "Tavix protocol major mismatch"};
    return false;
  }
  // The output is filled only once the checks have passed, so a refused frame leaves it as it was.
  frame.header.kind = static_cast<FrameKind>(bytes[6]);
  frame.header.flags = bytes[7];
  frame.header.route = load<std::uint32_t>(bytes.data() + 8);
  frame.header.body_length = body_length;
  frame.header.request = load<std::uint64_t>(bytes.data() + 16);
  frame.header.resource = load<std::uint64_t>(bytes.data() + 24);
  frame.body = bytes.subspan(kHeaderSize);
  return true;
}

// The length written comes from body_length; header.body_length is ignored.
HeaderBytes encode_header(const FrameHeader& header, std::size_t body_length) {
  HeaderBytes out{};
  std::memcpy(out.data(), "TVX1", 4);
  store<std::uint16_t>(out.data() + 4, kProtocolMajor);
  out[6] = static_cast<std::uint8_t>(header.kind);
  out[7] = header.flags;
  store<std::uint32_t>(out.data() + 8, header.route);
  store<std::uint32_t>(out.data() + 12, static_cast<std::uint32_t>(body_length));
  store<std::uint64_t>(out.data() + 16, header.request);
  store<std::uint64_t>(out.data() + 24, header.resource);
  return out;
}

std::vector<std::uint8_t> encode_frame(const FrameHeader& header, std::span<const std::uint8_t> body) {
  // Only the header is zeroed first: a large body is copied once, not cleared and then copied.
  std::vector<std::uint8_t> out;
  out.reserve(kHeaderSize + body.size());
  out.resize(kHeaderSize);
  const HeaderBytes head = encode_header(header, body.size());
  std::memcpy(out.data(), head.data(), kHeaderSize);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<std::uint8_t> encode_error_body(ErrorCode code, std::string_view message) {
  std::vector<std::uint8_t> body(4 + message.size());
  store<std::uint32_t>(body.data(), static_cast<std::uint32_t>(code));
  // The message has no terminator, its length following from the body's. The test avoids passing
  // memcpy the null pointer an empty view may hold.
  if (!message.empty()) std::memcpy(body.data() + 4, message.data(), message.size());
  return body;
}

std::vector<std::uint8_t> encode_error(FrameKind kind, std::uint64_t request, std::uint64_t resource,
                                       ErrorCode code, std::string_view message) {
  FrameHeader header;
  header.kind = kind;
  header.request = request;
  header.resource = resource;
  return encode_frame(header, encode_error_body(code, message));
}

bool split_arguments(std::span<const std::uint8_t> body, std::size_t count, ArgumentSlices& slices,
                     std::string& error) {
  slices.regions.clear();
  if (count == 0) {
    if (!body.empty()) {
      error = "argument body of an argument-less call is not empty";
      return false;
    }
    return true;
  }
  // One argument needs 4 bytes of offsets, padded to 16; five need 20, padded to 32.
  const std::size_t table = align16(4 * count);
  if (body.size() < table) {
    error = "argument body is shorter than its offset table";
    return false;
  }
  std::vector<std::size_t> offsets(count);
  for (std::size_t i = 0; i < count; ++i) offsets[i] = load<std::uint32_t>(body.data() + 4 * i);
  for (std::size_t i = 4 * count; i < table; ++i) {
    if (body[i] != 0) {
      error = "argument offset table padding is not zero";
      return false;
    }
  }
  if (offsets[0] != table) {
    error = "first argument does not follow the offset table";
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // A region runs to the next argument's start, so it includes the padding. With offsets 16 and
    // 48 in a 60-byte body, the regions are 32 and 12 bytes long. Checking that end is not before
    // the start keeps the subtraction from wrapping.
    const std::size_t end = i + 1 < count ? offsets[i + 1] : body.size();
    if (offsets[i] % 16 != 0 || end < offsets[i] || end > body.size()) {
      error = "argument offsets are out of order or misaligned";
      return false;
    }
    slices.regions.push_back(body.subspan(offsets[i], end - offsets[i]));
  }
  return true;
}

std::vector<std::uint8_t> join_arguments(const std::vector<std::vector<std::uint8_t>>& arguments) {
  std::vector<std::uint8_t> body(align16(4 * arguments.size()), 0);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // Padding goes before each later argument and never after the last, as read_arguments
    // requires. Arguments of 20 and 5 bytes start at 16 and 48 and give a body of 53 bytes.
    if (i > 0) body.resize(align16(body.size()), 0);
    store<std::uint32_t>(body.data() + 4 * i, static_cast<std::uint32_t>(body.size()));
    body.insert(body.end(), arguments[i].begin(), arguments[i].end());
  }
  return body;
}

}  // namespace peer::tavix
