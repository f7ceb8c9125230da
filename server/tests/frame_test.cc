/*
 * Pins the byte form of Tavix frames, error bodies and joined arguments, and the inputs their
 * parsers refuse. A frame is a 32-byte header followed by its body. join_arguments puts a table of
 * 4-byte offsets before the messages and starts each message at a multiple of 16; read_arguments
 * undoes this with one layout per argument, in the same order. Both parsers return false on bad
 * input and leave the reason in an output argument.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "flatweave/message.h"
#include "tavix/arguments.h"
#include "tavix/frame.h"

namespace peer::tavix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Route, resource and the two halves of the request number all differ (7, 9, 3 and 5), so a field
// stored in another's place shows up in the assertions.
Bytes frame_of(FrameKind kind, Bytes body = {}) {
  FrameHeader h;
  h.kind = kind;
  h.route = 7;
  h.request = (std::uint64_t{3} << 32) | 5;
  h.resource = 9;
  return encode_frame(h, body);
}

TEST(Frame, RoundTripsTheHeader) {
  const Bytes bytes = frame_of(FrameKind::request, {1, 2, 3});
  ASSERT_EQ(bytes.size(), 35u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TVX1");
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(bytes[5], 0);
  EXPECT_EQ(bytes[16], 5);  // slot first, little-endian
  EXPECT_EQ(bytes[20], 3);
  Frame f;
  FrameError e;
  ASSERT_TRUE(parse_frame(bytes, 1024, f, e));
  EXPECT_EQ(f.header.kind, FrameKind::request);
  EXPECT_EQ(f.header.route, 7u);
  EXPECT_EQ(f.header.request, (std::uint64_t{3} << 32) | 5);
  EXPECT_EQ(f.header.resource, 9u);
  EXPECT_EQ(f.body.size(), 3u);
}

struct BadFrame {
  const char* name;
  Bytes bytes;
  std::uint64_t limit;
  ErrorCode code;
  const char* message;
};

class FrameRefused : public ::testing::TestWithParam<BadFrame> {};

TEST_P(FrameRefused, InTheClientsOrder) {
  Frame f;
  FrameError e;
  EXPECT_FALSE(parse_frame(GetParam().bytes, GetParam().limit, f, e));
  EXPECT_EQ(e.code, GetParam().code);
  EXPECT_EQ(e.message, GetParam().message);
}

// Overwrites one byte of a well-formed frame. The index is not checked: it must stay below 32 plus
// the size of the body.
Bytes mutated(std::size_t at, std::uint8_t value, Bytes body = {}) {
  Bytes b = frame_of(FrameKind::request, std::move(body));
  b[at] = value;
  return b;
}

// The 31 zero bytes lack the magic as well, yet the expected message is about the size, so the
// size has to be tested first. In the length case the header claims 4 bytes while the body has 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameRefused,
    ::testing::Values(BadFrame{"short", Bytes(31, 0), 1024, ErrorCode::malformed_frame,
                               "Tavix frame is shorter than its header"},
                      BadFrame{"magic", mutated(3, '2'), 1024, ErrorCode::malformed_frame,
                               "Tavix frame magic mismatch"},
                      BadFrame{"over_limit", frame_of(FrameKind::request, Bytes(20, 0)), 19,
                               ErrorCode::message_too_large, "Tavix frame exceeds maximumMessageBytes"},
                      BadFrame{"length", mutated(12, 4, {1, 2, 3}), 1024, ErrorCode::malformed_frame,
                               "Tavix frame length mismatch"},
                      BadFrame{"major", mutated(4, 3), 1024, ErrorCode::unsupported_protocol,
                               "Tavix protocol major mismatch"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ErrorBody, CodeThenUtf8Text) {
  const Bytes b = encode_error(FrameKind::error, 42, 0, ErrorCode::serialization, "bad");
  // After the header come a 4-byte code, whose low byte is 14 here, and the text without a
  // terminator.
  ASSERT_EQ(b.size(), 32u + 4 + 3);
  EXPECT_EQ(b[6], 5);
  EXPECT_EQ(b[32], 14);
  EXPECT_EQ(std::string(b.begin() + 36, b.end()), "bad");
}

TEST(Arguments, JoinsAtSixteenByteBoundaries) {
  const Bytes one = join_arguments({Bytes(5, 1)});
  // One offset takes 4 bytes, padded to 16, and the message adds 5.
  EXPECT_EQ(one.size(), 21u);
  EXPECT_EQ(one[0], 16);
  const Bytes two = join_arguments({Bytes(5, 1), Bytes(8, 2)});
  // The first message ends at 21, so the second starts at 32 and ends at 40.
  ASSERT_EQ(two.size(), 40u);
  EXPECT_EQ(two[0], 16);
  EXPECT_EQ(two[4], 32);
  for (std::size_t i = 21; i < 32; ++i) EXPECT_EQ(two[i], 0);
  const Bytes many = join_arguments(std::vector<Bytes>(17, Bytes(1, 1)));
  // Seventeen offsets take 68 bytes, which round up to 80.
  EXPECT_EQ(many[0], 80);
}

class ReadArguments : public ::testing::Test {
 protected:
  flatweave::Registry r;
  const flatweave::Layout* str = r.string_ref();
  const flatweave::Layout* u32 = r.scalar(flatweave::Scalar::u32);
  std::vector<nlohmann::json> values;
  std::string error;
};

TEST_F(ReadArguments, ReadsEachMessage) {
  const Bytes body = join_arguments({flatweave::write_message(str, "abc"), flatweave::write_message(u32, 7)});
  ASSERT_TRUE(read_arguments(body, {str, u32}, values, error)) << error;
  EXPECT_EQ(values[0], "abc");
  EXPECT_EQ(values[1], 7);
  // A call without arguments has an empty body, with no offset table at all.
  EXPECT_TRUE(read_arguments({}, {}, values, error));
}

TEST_F(ReadArguments, RefusesMalformedBodies) {
  // The first message has 19 bytes, a 16-byte reference and three of text, and lies at 16 to 35.
  // Zeros follow up to 48, where the number starts.
  const Bytes good = join_arguments({flatweave::write_message(str, "abc"), flatweave::write_message(u32, 7)});
  auto refused = [&](const Bytes& body, const std::vector<const flatweave::Layout*>& layouts) {
    return !read_arguments(body, layouts, values, error);
  };
  Bytes gap = good;
  gap[16 + 19] = 1;  // inside the zero gap after the first message
  EXPECT_TRUE(refused(gap, {str, u32}));
  Bytes offset = good;
  // 32 is a multiple of 16, so alignment alone would not catch this; the first message still runs
  // to 35.
  offset[4] = 32;  // the second argument placed inside the first
  EXPECT_TRUE(refused(offset, {str, u32}));
  Bytes first = good;
  // The first message has to start where the padded table ends, at 16.
  first[0] = 32;
  EXPECT_TRUE(refused(first, {str, u32}));
  Bytes trailing = good;
  trailing.push_back(0);
  EXPECT_TRUE(refused(trailing, {str, u32}));
  EXPECT_TRUE(refused(good, {str}));
  EXPECT_TRUE(refused(Bytes{1}, {}));
  // An offset of zero would place the message on top of the table.
  EXPECT_TRUE(refused(Bytes(8, 0), {str}));
  Bytes bad_text = join_arguments({flatweave::write_message(str, "abc")});
  // The text starts at 32, after the table and the reference. 0xFF occurs nowhere in UTF-8, so the
  // text itself has to be checked, not just the offsets.
  bad_text[16 + 16] = 0xFF;
  EXPECT_TRUE(refused(bad_text, {str}));
  EXPECT_NE(error.find("INVALID_UTF8"), std::string::npos);
}

}  // namespace
}  // namespace peer::tavix
