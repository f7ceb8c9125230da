/*
 * Checks the bytes write_message produces for small layouts: field offsets, the place of
 * referenced text and slices, pooled text, values it must refuse, and round trips through
 * read_message. A reference takes 16 bytes, and its offset counts from the reference's own
 * position, not from the start of the message. The literal positions in the assertions count from
 * the start of the message, so a change to a layout moves the numbers of the tests that use it.
 */
#include <gtest/gtest.h>

#include "flatweave_fixture.h"

namespace peer::flatweave::testing {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

class Writer : public ::testing::Test {
 protected:
  Layouts l;
};

TEST_F(Writer, LaysOutTheExamples) {
  // The third field is a 16-byte reference: it starts at 16 and brings the structure to 32.
  EXPECT_EQ(l.event->size, 32u);
  EXPECT_EQ(l.event->fields[1].offset, 8u);
  EXPECT_EQ(l.event->fields[2].offset, 16u);
  // The variant tag is padded up to 8, then the string reference follows: 8 + 16 = 24.
  EXPECT_EQ(l.optional_string->payload_offset, 8u);
  EXPECT_EQ(l.optional_string->size, 24u);
  EXPECT_EQ(l.r.padded(l.u32, 4)->size, 8u);
  EXPECT_EQ(l.rows_root->size, 32u);
}

TEST_F(Writer, StringFollowsTheRoot) {
  const Bytes b = write_message(l.abc, {{"a", 7}, {"s", "éa"}, {"b", 9}});
  Bytes want(35, 0);
  want[0] = 7;
  // The reference sits at 8 and its text right after the 32-byte root, so the offset is 32 - 8 =
  // 24. The length is 3, in bytes: é takes two in UTF-8 and a takes one.
  put64(want, 8, 24);
  put64(want, 16, 3);
  put32(want, 24, 9);
  want[32] = 0xC3;
  want[33] = 0xA9;
  want[34] = 'a';
  EXPECT_EQ(b, want);
}

TEST_F(Writer, EmptyStringIsAllZero) {
  const Bytes b = write_message(l.abc, {{"a", 1}, {"s", ""}, {"b", 2}});
  ASSERT_EQ(b.size(), 32u);
  // Bytes 8 to 23 are the reference. For empty text its offset stays zero too, where a pointer to
  // the end of the root would be 24.
  for (std::size_t i = 8; i < 24; ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST_F(Writer, SliceIsAlignedAfterAOneByteString) {
  const Bytes b = write_message(l.text_then_words, {{"s", "x"}, {"v", {1, 2, 3}}});
  // Two references fill the first 32 bytes and x takes byte 32. The words need a multiple of 4, so
  // they run from 36 to 48.
  ASSERT_EQ(b.size(), 48u);
  std::int64_t offset = 0;
  std::memcpy(&offset, b.data() + 16, 8);
  EXPECT_EQ(offset, 20);  // target at 36, the reference at 16
  EXPECT_EQ(b[33] | b[34] | b[35], 0);
  EXPECT_EQ(b[36], 1);
  EXPECT_EQ(b[44], 3);
}

TEST_F(Writer, OuterSliceBlockPrecedesInnerBlocks) {
  const Bytes b = write_message(l.nested, {json::binary({1, 2}), json::binary({3})});
  // root 16, outer block of two references at 16..48, then the inner bytes in order.
  ASSERT_EQ(b.size(), 51u);
  EXPECT_EQ(b[48], 1);
  EXPECT_EQ(b[49], 2);
  EXPECT_EQ(b[50], 3);
}

TEST_F(Writer, SplitIntegerStoresLowerWordFirst) {
  const Bytes b = write_message(l.split, {{"q", {{"upper", 1}, {"lower", 2}}}});
  // The same bytes as the little-endian 64-bit integer (1 << 32) + 2.
  EXPECT_EQ(b, (Bytes{2, 0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(Writer, PooledRootJoinsTheStringsInTraversalOrder) {
  const Bytes b = write_message(
      l.rows_root, {{{"id", 1}, {"name", "ab"}}, {{"id", 2}, {"name", ""}}, {{"id", 3}, {"name", "c"}}});
  EXPECT_EQ(std::string(b.begin() + 32, b.begin() + 35), "abc");
  const ReadResult r = read_message(b, l.rows_root);
  ASSERT_TRUE(r.ok) << r.error.message;
  EXPECT_EQ(r.value[0]["name"], "ab");
  EXPECT_EQ(r.value[1]["name"], "");
  EXPECT_EQ(r.value[2]["name"], "c");
  // The sequence reference sits at 40 (35 rounded to 8), its rows at 56: ranges (0,2), (2,0), (2,1).
  std::uint32_t ranges[6];
  for (std::size_t i = 0; i < 3; ++i) {
    // Rows are 16 bytes apart, with the start at byte 8 and the length at byte 12. The empty
    // second name keeps the running start 2 instead of falling back to 0.
    std::memcpy(&ranges[2 * i], b.data() + 56 + 16 * i + 8, 4);
    std::memcpy(&ranges[2 * i + 1], b.data() + 56 + 16 * i + 12, 4);
  }
  EXPECT_EQ(std::vector<std::uint32_t>(ranges, ranges + 6), (std::vector<std::uint32_t>{0, 2, 2, 0, 2, 1}));
}

TEST_F(Writer, PooledRangesCountUtf16Units) {
  const Bytes b = write_message(l.rows_root, {{{"id", 1}, {"name", "😀é"}}, {{"id", 2}, {"name", "z"}}});
  const ReadResult r = read_message(b, l.rows_root);
  ASSERT_TRUE(r.ok) << r.error.message;
  EXPECT_EQ(r.value[0]["name"], "😀é");
  std::uint32_t second_index = 0;
  // The last row ends the message, so it begins at length - 16. Counted in UTF-8 bytes its start
  // would be 4 + 2 = 6.
  std::memcpy(&second_index, b.data() + r.length - 16 + 8, 4);
  EXPECT_EQ(second_index, 3u);  // a surrogate pair and one unit
}

struct Refusal {
  const char* name;
  json value;
};

class WriterRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(WriterRefuses, ValuesThatDoNotFit) {
  Layouts l;
  const Layout* s = l.r.structure("S", {{"u8", l.u8},
                                        {"i8", l.r.scalar(Scalar::i8)},
                                        {"u32", l.u32},
                                        {"u64", l.r.scalar(Scalar::u64)},
                                        {"o", l.optional_string}});
  // The base values fit their types, so the patch alone brings the fault. merge_patch descends
  // into nested objects and deletes a key whose patch is null, which is how missing_field loses
  // u32.
  json value = {{"u8", 1}, {"i8", -1}, {"u32", 1}, {"u64", 1}, {"o", {{"variant", "None"}}}};
  value.merge_patch(GetParam().value);
  EXPECT_THROW((void)write_message(s, value), WriteError);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterRefuses,
                         ::testing::Values(Refusal{"u8_256", {{"u8", 256}}},
                                           Refusal{"i8_minus_129", {{"i8", -129}}},
                                           Refusal{"u32_fraction", {{"u32", 1.5}}},
                                           Refusal{"u64_negative", {{"u64", -1}}},
                                           Refusal{"unknown_variant", {{"o", {{"variant", "Maybe"}}}}},
                                           Refusal{"missing_field", {{"u32", nullptr}}},
                                           Refusal{"some_without_value", {{"o", {{"variant", "Some"}}}}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Writer, RoundTripsEveryKind) {
  // The sequence is 2^64 - 1, which a signed or floating-point step on the way would alter.
  const json event = {
      {"sequence", 18446744073709551615ull}, {"actor_user_id", 4}, {"domains", {"articoli", "ß"}}};
  const ReadResult r = read_message(write_message(l.event, event), l.event);
  ASSERT_TRUE(r.ok) << r.error.message;
  EXPECT_EQ(r.value, event);
  const json some = {{"variant", "Some"}, {"value", "x"}};
  EXPECT_EQ(read_message(write_message(l.optional_string, some), l.optional_string).value, some);
  // 0x1F600 needs more than 16 bits, so a character cut to one UTF-16 unit would not come back
  // equal.
  const json flags = {{"b", true}, {"c", 0x1F600}};
  EXPECT_EQ(read_message(write_message(l.flags, flags), l.flags).value, flags);
}

}  // namespace
}  // namespace peer::flatweave::testing
