/*
 * Gives hand-built byte messages to read_message and checks that it accepts them or refuses them
 * with the right code and message. A reference takes 16 bytes: an offset counted from the
 * reference's own position, then a length, with both zero when it is empty. The targets follow the
 * root in the order in which the layout is walked, and the builders below write such messages so
 * that a case can spoil one detail. Most cases run through one table, while nesting depth, enum
 * tags and the size limit have tests of their own.
 */
#include <gtest/gtest.h>

#include <functional>

#include "flatweave_fixture.h"

namespace peer::flatweave::testing {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// A message of the Abc layout {a: u8, s: string, b: u32} holding "hi".
Bytes abc_hi() {
  // The root takes 32 bytes: a at 0, the reference s at 8 and b at 24. The two text bytes follow
  // it.
  Bytes b(34, 0);
  // Counted from the reference at 8, so the text starts at 8 + 24 = 32.
  put64(b, 8, 24);
  put64(b, 16, 2);
  b[32] = 'h';
  b[33] = 'i';
  return b;
}

// Two strings {s: string, t: string}.
Bytes two_strings(std::int64_t first, std::int64_t second) {
  // Two references of 16 bytes, then abcd at 32. The first offset counts from 0 and the second
  // from 16, so 32 and 18 would give ab and cd side by side.
  Bytes b(36, 0);
  put64(b, 0, static_cast<std::uint64_t>(first));
  put64(b, 8, 2);
  put64(b, 16, static_cast<std::uint64_t>(second));
  put64(b, 24, 2);
  b[32] = 'a';
  b[33] = 'b';
  b[34] = 'c';
  b[35] = 'd';
  return b;
}

Bytes with_text(std::initializer_list<std::uint8_t> text) {
  // The root is a single string reference, so the text starts right after it at 16.
  Bytes b(16 + text.size(), 0);
  put64(b, 0, 16);
  put64(b, 8, text.size());
  std::copy(text.begin(), text.end(), b.begin() + 16);
  return b;
}

// A pooled root of rows {id, name} over the given pool and ranges.
Bytes pooled(const std::string& pool, std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges) {
  // Rounds the end of the pool up to a multiple of 8. A pool of 5 bytes ends at 37 and the rows'
  // reference goes to 40; an empty pool leaves it at 32.
  const std::size_t rows_at = (32 + pool.size() + 7) / 8 * 8;
  Bytes b(rows_at + 16 + 16 * ranges.size(), 0);
  // An empty reference must be all zero, so the offset is written only when there is a pool. The
  // row slice below follows the same rule.
  put64(b, 0, pool.empty() ? 0 : 32);
  put64(b, 8, pool.size());
  std::copy(pool.begin(), pool.end(), b.begin() + 32);
  // This reference stands at 16, hence the subtraction to reach rows_at.
  put64(b, 16, rows_at - 16);
  const std::size_t slice_at = rows_at + 16;
  put64(b, rows_at, ranges.empty() ? 0 : 16);
  put64(b, rows_at + 8, ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    // A row is 16 bytes: the padded id, left at zero, then the start and length of its name in the
    // pool. These two count UTF-16 units, while the pool's own length is in bytes.
    put32(b, slice_at + 16 * i + 8, ranges[i].first);
    put32(b, slice_at + 16 * i + 12, ranges[i].second);
  }
  return b;
}

// The layout is a function because each test builds its own Layouts. A null code means the message
// must be accepted, and message is then not read.
struct Case {
  const char* name;
  std::function<const Layout*(Layouts&)> layout;
  std::function<Bytes()> bytes;
  const char* code;  // nullptr: valid
  const char* message;
};

class Reader : public ::testing::TestWithParam<Case> {};

TEST_P(Reader, ValidatesTheMessage) {
  Layouts l;
  const Case& c = GetParam();
  const ReadResult r = read_message(c.bytes(), c.layout(l));
  if (c.code == nullptr) {
    EXPECT_TRUE(r.ok) << r.error.code << " " << r.error.message;
  } else {
    // Stops here if the message was accepted, since there would be no error to compare.
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, c.code);
    EXPECT_EQ(r.error.message, c.message);
  }
}

const Layout* abc(Layouts& l) { return l.abc; }
// Adds a layout to the test's own registry, so it lives as long as the Layouts passed in.
const Layout* two(Layouts& l) { return l.r.structure("Two", {{"s", l.str}, {"t", l.str}}); }
const Layout* str(Layouts& l) { return l.str; }
const Layout* rows(Layouts& l) { return l.rows_root; }
const Layout* flags(Layouts& l) { return l.flags; }
const Layout* words(Layouts& l) { return l.r.slice_ref(l.u32); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Reader,
    ::testing::Values(
        // valid
        Case{"root_only", abc, [] { return Bytes(32, 0); }, nullptr, nullptr},
        Case{"string_block", abc, abc_hi, nullptr, nullptr},
        Case{"gap_between_blocks", two,
             [] {
               // Bytes between two targets may be skipped even when they are not zero, unlike
               // bytes after the last target, which are refused.
               Bytes b = two_strings(32, 20);  // t's target at 36, two junk bytes after s's
               b.resize(38, 0);
               b[34] = 0xEE;
               b[35] = 0xEE;
               b[36] = 'c';
               b[37] = 'd';
               return b;
             },
             nullptr, nullptr},
        Case{"empty_pool", rows, [] { return pooled("", {}); }, nullptr, nullptr},
        Case{"pool_with_pair", rows,
             [] {
               // The literal is split because a hex escape takes in every hex digit that follows,
               // and the letter a is one. The emoji fills units 0 and 1, so the second name starts
               // at 2.
               return pooled(
                   "\xF0\x9F\x98\x80"
                   "a",
                   {{0, 2}, {2, 1}});
             },
             nullptr, nullptr},
        // refused
        Case{"trailing_byte", abc, [] { return Bytes(33, 0); }, "TRAILING_BYTES",
             "NoTable message has unreferenced trailing bytes"},
        Case{"shorter_than_root", abc, [] { return Bytes(31, 0); }, "TRUNCATED",
             "message is smaller than the root"},
        Case{"target_past_end", abc,
             [] {
               // The text should fill bytes 32 and 33, but the message now ends after 32.
               Bytes b = abc_hi();
               b.pop_back();
               return b;
             },
             "TRUNCATED", "NoTable target extends beyond the message"},
        Case{"empty_with_offset", abc,
             [] {
               // Length 0 with offset 1: an empty reference must have a zero offset too.
               Bytes b(32, 0);
               put64(b, 8, 1);
               return b;
             },
             "BAD_CHUNK_INDEX", "empty reference metadata is not zero"},
        Case{"non_empty_zero_offset", abc,
             [] {
               // The length is still 2, but offset 0 is reserved for empty references.
               Bytes b = abc_hi();
               put64(b, 8, 0);
               return b;
             },
             "BAD_CHUNK_INDEX", "non-empty reference uses the zero sentinel"},
        Case{"overlapping_targets", two, [] { return two_strings(32, 17); }, "BACKWARD_REFERENCE",
             "NoTable reference overlaps or points behind the traversal frontier"},
        Case{"reverse_order", two, [] { return two_strings(34, 16); }, "BACKWARD_REFERENCE",
             "NoTable reference overlaps or points behind the traversal frontier"},
        Case{"misaligned_slice", words,
             [] {
               // The word would start at 17, which is not a multiple of 4. The message has exactly
               // 17 + 4 bytes, so alignment is the only thing wrong.
               Bytes b(21, 0);
               put64(b, 0, 17);
               put64(b, 8, 1);
               return b;
             },
             "BAD_ALIGNMENT", "NoTable target is misaligned"},
        Case{"bool_two", flags,
             [] {
               Bytes b(8, 0);
               b[0] = 2;
               return b;
             },
             "INVALID_BOOL", "bool must be encoded as exactly zero or one"},
        Case{"char_surrogate", flags,
             [] {
               // The char stands at 4, after the bool and its padding. 0xD800 is a surrogate,
               // which is no character by itself.
               Bytes b(8, 0);
               put32(b, 4, 0xD800);
               return b;
             },
             "INVALID_CHAR", "char is not a Unicode scalar value"},
        Case{"overlong_utf8", str,
             [] {
               // A two-byte form of U+0000, which must be written as one byte.
               return with_text({0xC0, 0x80});
             },
             "INVALID_UTF8", "invalid UTF-8"},
        Case{"encoded_surrogate", str,
             [] {
               // These bytes would decode to the surrogate U+D800.
               return with_text({0xED, 0xA0, 0x80});
             },
             "INVALID_UTF8", "invalid UTF-8"},
        Case{"above_max_code_point", str,
             [] {
               // Would decode to U+110000, one past the last code point.
               return with_text({0xF4, 0x90, 0x80, 0x80});
             },
             "INVALID_UTF8", "invalid UTF-8"},
        Case{"cut_sequence", str,
             [] {
               // 0xE2 opens a sequence of three bytes, and the third is missing.
               return with_text({'a', 0xE2, 0x82});
             },
             "INVALID_UTF8", "invalid UTF-8"},
        Case{"huge_offset", str,
             [] {
               // The offset also points far past the end, but the range check is the one that
               // answers.
               Bytes b(16, 0);
               put64(b, 0, 1ull << 60);
               put64(b, 8, 1);
               return b;
             },
             "OUT_OF_RANGE", "reference offset exceeds 2^53-1"},
        Case{"pool_skips_unit", rows,
             [] {
               // The first name ends at unit 1, so the next must start there; starting at 2 leaves
               // the b out.
               return pooled("abc", {{0, 1}, {2, 1}});
             },
             "NON_CANONICAL", "pooled string ranges are not in canonical traversal order"},
        Case{"pool_overlap", rows,
             [] {
               // The second name starts at 1, inside the first one, which runs up to 2.
               return pooled("abc", {{0, 2}, {1, 2}});
             },
             "NON_CANONICAL", "pooled string ranges are not in canonical traversal order"},
        Case{"pool_tail_unused", rows,
             [] {
               // The names must use up the whole pool, and here the c is left over.
               return pooled("abc", {{0, 2}});
             },
             "NON_CANONICAL", "pooled string ranges do not fully consume the decoded pool is not canonical"},
        Case{"pool_range_past_end", rows,
             [] {
               // Asks for 4 units from a pool of 3.
               return pooled("abc", {{0, 4}});
             },
             "OUT_OF_RANGE", "pooled string range exceeds the decoded root pool"},
        Case{"pool_splits_pair", rows,
             [] {
               // The first name ends after one unit, in the middle of the emoji's surrogate pair.
               // The ranges themselves are in order and cover all 3 units.
               return pooled(
                   "\xF0\x9F\x98\x80"
                   "a",
                   {{0, 1}, {1, 2}});
             },
             "OUT_OF_RANGE", "pooled string range splits a Unicode scalar value"},
        Case{"pool_not_utf8", rows,
             [] {
               return pooled("a\xFF", {{0, 2}});
             },
             "INVALID_UTF8", "invalid UTF-8 in pooled root stringPool"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReaderDepth, FollowsTwoHundredFiftySixNestedReferences) {
  // 256 nested references are the most that may be followed, so the test takes the limit and one
  // more.
  for (const int depth : {256, 257}) {
    Layouts l;
    const Layout* layout = l.u8;
    for (int i = 0; i < depth; ++i) layout = l.r.element_ref(layout);
    // A chain of 16-byte references, each pointing 16 bytes ahead to the next; the last one points
    // to the single byte at the end, which holds 42.
    Bytes b(16 * static_cast<std::size_t>(depth) + 1, 0);
    for (int i = 0; i < depth; ++i) put64(b, 16 * static_cast<std::size_t>(i), 16);
    b.back() = 42;
    const ReadResult r = read_message(b, layout);
    if (depth == 256) {
      ASSERT_TRUE(r.ok) << r.error.message;
      json v = r.value;
      EXPECT_EQ(v, 42);
    } else {
      EXPECT_EQ(r.error.message, "maximum dynamic reference depth exceeded");
    }
  }
}

TEST(ReaderEnum, UnknownTagIsRefused) {
  Layouts l;
  Bytes b(24, 0);
  // Only tags 0 and 1 are declared for this enum.
  b[0] = 2;
  const ReadResult r = read_message(b, l.optional_string);
  EXPECT_EQ(r.error.code, "UNKNOWN_ENUM_TAG");
}

TEST(ReaderLimit, MessageAboveTheLimitIsRefused) {
  Layouts l;
  ReadOptions options;
  // The message has 34 bytes, one more than this limit.
  options.maximum_message_bytes = 33;
  EXPECT_EQ(read_message(abc_hi(), l.abc, options).error.message, "message exceeds maximumMessageBytes");
}

}  // namespace
}  // namespace peer::flatweave::testing
