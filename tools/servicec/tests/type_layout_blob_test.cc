/*
 * Checks the layout blob writer from two sides. One test compares a whole blob with bytes
 * assembled by hand; the others look inside the blobs that the catalogue holds for a small
 * compiled description. The helpers write each piece of the format on their own, without calling
 * the production encoder, so a mistake there cannot cancel itself out here.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "type_layout_blob.h"

namespace servicec {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ints so that byte values can be listed without casts; only the low eight bits are kept.
void put(Bytes& b, std::initializer_list<int> bytes) {
  for (int x : bytes) b.push_back(static_cast<std::uint8_t>(x));
}
// Writes the lowest byte first: le(b, 2, 2) appends 02 00.
void le(Bytes& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The length is stored minus one, so "Some" starts with 03. An empty string would wrap to 255 and
// must not be passed.
void text(Bytes& b, const std::string& s) {
  b.push_back(static_cast<std::uint8_t>(s.size() - 1));
  b.insert(b.end(), s.begin(), s.end());
}
// A discriminant takes 16 bytes. The upper half is fixed at zero, so this helper suits only
// non-negative values that fit in 64 bits.
void discriminant(Bytes& b, std::uint64_t v) {
  le(b, v, 8);
  le(b, 0, 8);
}
// The length prefix counts the payload but not its own four bytes.
void record(Bytes& section, const Bytes& payload) {
  le(section, payload.size(), 4);
  section.insert(section.end(), payload.begin(), payload.end());
}
// Builds the part that every instance starts with; callers append the offsets, if any, as further
// 8-byte values.
Bytes intrinsic_instance(const Bytes& expr, std::uint64_t size, std::uint64_t align) {
  Bytes p = expr;
  le(p, size, 8);
  le(p, align, 4);
  return p;
}

// The OptionalString blob exactly as the layout description documents it, byte by byte.
Bytes expected_optional_string() {
  Bytes defs;
  Bytes optional;
  text(optional, "OptionalString");
  put(optional, {0, 1});  // no parameters, kind enum
  le(optional, 2, 2);
  put(optional, {0x80});  // tag u8
  text(optional, "None");
  discriminant(optional, 0);
  put(optional, {0x8D});
  text(optional, "Some");
  discriminant(optional, 1);
  // One argument, then the definition offset 0x4B = 75, then the marker code 65 as C2 41 00. The
  // offset is where RelativeStrRef starts: 4 bytes of length plus the 71-byte OptionalString
  // payload.
  put(optional, {0x01, 0x4B, 0x00, 0x00, 0x00, 0xC2, 0x41, 0x00});
  record(defs, optional);
  Bytes str_ref;
  text(str_ref, "RelativeStrRef");
  put(str_ref, {1, 0, 0});  // one type parameter, kind struct
  le(str_ref, 2, 2);
  text(str_ref, "offset");
  put(str_ref, {0x87});
  text(str_ref, "size");
  put(str_ref, {0x86});
  record(defs, str_ref);

  Bytes insts;
  // Instances follow expression order: intrinsics by code (0, 6, 7, 13, 65), then applications by
  // definition name.
  record(insts, intrinsic_instance({0x80}, 1, 1));
  record(insts, intrinsic_instance({0x86}, 8, 8));
  record(insts, intrinsic_instance({0x87}, 8, 8));
  record(insts, intrinsic_instance({0x8D}, 0, 1));
  record(insts, intrinsic_instance({0xC2, 0x41, 0x00}, 0, 1));
  Bytes root = intrinsic_instance({0x00, 0x00, 0x00, 0x00, 0x00}, 24, 8);
  // The three offsets are the tag at 0 and then the payload at 8, once for each of the two
  // variants.
  le(root, 0, 8);
  le(root, 8, 8);
  le(root, 8, 8);
  record(insts, root);
  Bytes ref = intrinsic_instance({0x01, 0x4B, 0x00, 0x00, 0x00, 0xC2, 0x41, 0x00}, 16, 8);
  le(ref, 0, 8);
  le(ref, 8, 8);
  record(insts, ref);

  Bytes blob;
  le(blob, defs.size(), 4);
  // Offset of the root within the instance section: four intrinsic records of 17 bytes and one of
  // 19 come before it, 68 + 19 = 87.
  le(blob, 87, 4);
  blob.insert(blob.end(), defs.begin(), defs.end());
  blob.insert(blob.end(), insts.begin(), insts.end());
  return blob;
}

// The shared file supplies the records that the small module uses without declaring them. Page and
// Row bring padding, pooled strings and a nested sequence into the table's root.
const Compilation& compiled() {
  static const Compilation result = [] {
    Diagnostics d;
    auto c = testing::compile_texts(
        {{"shared.svc", testing::read_repo_file("service/shared.svc")},
         {"m.svc",
          "struct Page align 8 { rows: seq<Row>; total: padded(u32, 4); }\n"
          "struct Row align 8 { id: padded(u32, 4); label: PooledStr; quantity: i64 split; }\n"
          "module m {\n  table t(TableStreamOptions) -> Page;\n  call c(OptionalString) -> "
          "seq<IdLabelRow>;\n}\n"}},
        d);
    if (!d.empty()) ADD_FAILURE() << d.all().front().text();
    return c;
  }();
  return result;
}

// Walks the definition section by its length prefixes. The section starts after the 8-byte header;
// each name follows the 4-byte record length and one byte holding the name's length minus one.
std::vector<std::string> definition_names(const Bytes& blob) {
  std::vector<std::string> names;
  // The top byte is widened to unsigned before the shift, since as an int it could reach the sign
  // bit.
  const std::uint32_t d =
      blob[0] | (blob[1] << 8) | (blob[2] << 16) | (static_cast<std::uint32_t>(blob[3]) << 24);
  std::size_t at = 8;
  while (at < 8 + d) {
    const std::uint32_t len = blob[at] | (blob[at + 1] << 8) | (blob[at + 2] << 16) |
                              (static_cast<std::uint32_t>(blob[at + 3]) << 24);
    const std::size_t k = blob[at + 4] + 1u;
    names.emplace_back(blob.begin() + static_cast<long>(at + 5),
                       blob.begin() + static_cast<long>(at + 5 + k));
    at += 4 + len;
  }
  return names;
}

TEST(TypeLayoutBlob, OptionalStringComesOutByteForByte) {
  const auto& records = compiled().service->records;
  const Type optional{Type::Kind::record, Scalar::u8, false, nullptr, 0, records.at("OptionalString").get(),
                      "OptionalString",   24,         8};
  const Bytes blob = type_layout_blob(optional);
  // 8 bytes of header, 75 + 38 of definitions and 172 of instances. Asserted first so that a wrong
  // length stops the test before the full comparison.
  ASSERT_EQ(blob.size(), 293u);
  EXPECT_EQ(blob, expected_optional_string());
}

// A root type's key and the definition names its blob must hold, in byte order, including those
// reached only through other definitions.
struct DefinitionOrder {
  const char* root;
  std::vector<std::string> names;
};

class BlobDefinitions : public ::testing::TestWithParam<DefinitionOrder> {};

TEST_P(BlobDefinitions, HoldExactlyTheReachableDefinitionsSortedByName) {
  const Compilation& c = compiled();
  const Type* root = nullptr;
  for (const auto& codec : c.catalog->codecs) {
    if (codec.root->key == GetParam().root) root = codec.root;
  }
  ASSERT_NE(root, nullptr) << GetParam().root;
  EXPECT_EQ(definition_names(c.catalog->codecs.at(c.catalog->codec_of(root)).blob), GetParam().names);
}

// Tests are named by index because keys such as seq<IdLabelRow> contain characters that test names
// may not have.
INSTANTIATE_TEST_SUITE_P(
    Roots, BlobDefinitions,
    ::testing::Values(DefinitionOrder{"seq<IdLabelRow>",
                                      {"IdLabelRow", "Padded", "RelativeSliceRef", "RelativeStrRef"}},
                      DefinitionOrder{"PooledRoot<Page>",
                                      {"Padded", "Page", "PooledRoot", "PooledStr", "PooledStringPool",
                                       "RelativeElRef", "RelativeSliceRef", "RelativeStrRef", "Row"}},
                      DefinitionOrder{"PooledRoot<seq<Row>>",
                                      {"Padded", "PooledRoot", "PooledStr", "PooledStringPool",
                                       "RelativeElRef", "RelativeSliceRef", "RelativeStrRef", "Row"}},
                      DefinitionOrder{"TableStreamOptions", {"TableStreamOptions"}},
                      DefinitionOrder{"OptionalString", {"OptionalString", "RelativeStrRef"}}),
    [](const ::testing::TestParamInfo<DefinitionOrder>& p) { return std::to_string(p.index); });

TEST(TypeLayoutBlob, PaddedValueCarriesItsCountAndArrayInstance) {
  const Compilation& c = compiled();
  const Type* root = nullptr;
  for (const auto& codec : c.catalog->codecs) {
    if (codec.root->key == "seq<IdLabelRow>") root = codec.root;
  }
  ASSERT_NE(root, nullptr);
  const Bytes& blob = c.catalog->codecs.at(c.catalog->codec_of(root)).blob;
  // Padded definition parameters: a type, then a usize const (descriptor 8).
  const std::string padded_def = std::string("\x05Padded\x02\x00\x08", 10);
  EXPECT_NE(std::search(blob.begin(), blob.end(), padded_def.begin(), padded_def.end()), blob.end());
  // The [u8; 4] instance: fixed array of a usize literal 4, element u8, size 4, alignment 1, stride 1.
  const Bytes array = {0xC1, 0xC4, 0x07, 0x04, 0x80, 4, 0, 0, 0, 0, 0, 0, 0,
                       1,    0,    0,    0,    1,    0, 0, 0, 0, 0, 0, 0};
  EXPECT_NE(std::search(blob.begin(), blob.end(), array.begin(), array.end()), blob.end());
}

// Encodes every root a second time with a fresh builder, so output that depended on addresses or
// on earlier calls could show up as a difference.
TEST(TypeLayoutBlob, IsDeterministic) {
  const Compilation& c = compiled();
  for (const auto& codec : c.catalog->codecs)
    EXPECT_EQ(type_layout_blob(*codec.root), codec.blob) << codec.root->key;
}

}  // namespace
}  // namespace servicec
