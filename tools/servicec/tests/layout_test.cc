/*
 * Checks the computed size, alignment and offsets of records against hand-written numbers. One
 * compilation, made from the local examples plus the repository's shared description, serves the
 * whole table of cases, and each case looks up its record by name. A separate test covers types
 * that arise only inside a table stream. A change to service/shared.svc that moves a field
 * therefore needs its row here changed too.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace servicec {
namespace {

// One row of the table: the name is both the key into the service's records and the name of the
// test case, so it must be unique and made of characters that a test name allows.
struct Expected {
  const char* record;
  std::uint64_t size;
  std::uint64_t align;
  std::vector<std::uint64_t> offsets;  // fields, or {tag, payload} of an enum; empty: not checked
};

// The examples of the layout rules, independent of the service description.
constexpr const char* kExamples = R"(
struct Invalidation align 8 { sequence: u64; actor_user_id: padded(u32, 4); domains: seq<string>; }
enum Maybe: u8 align 8 { None = 0; Some(string) = 1; }
struct PaddedU32 { value: padded(u32, 4); }
struct Empty align 4 { }
enum Flags: u16 { A = 0; B = 1; C = 2; }
struct Tree align 8 { children: seq<Tree>; }
struct Pooled { s: PooledStr; }
)";

class LayoutRules : public ::testing::TestWithParam<Expected> {
 protected:
  static const Service& service() {
    // The lambda runs once, on the first call, and the static result outlives the tests, so the
    // returned reference stays valid. Diagnostics are reported inside it, which means that only
    // the first case to run shows them.
    static const Compilation result = [] {
      Diagnostics d;
      auto c = testing::compile_texts(
          {{"examples.svc", kExamples}, {"shared.svc", testing::read_repo_file("service/shared.svc")}}, d);
      if (!d.empty()) ADD_FAILURE() << d.all().front().text();
      return c;
    }();
    return *result.service;
  }
};

TEST_P(LayoutRules, SizeAlignmentAndOffsets) {
  const Expected& e = GetParam();
  const auto it = service().records.find(e.record);
  ASSERT_NE(it, service().records.end()) << e.record;
  const Record& r = *it->second;
  EXPECT_EQ(r.size, e.size);
  EXPECT_EQ(r.align, e.align);
  // Size and alignment are already checked here. Rows without offsets are Empty, which has no
  // fields, and GenericTableColumnKind.
  if (e.offsets.empty()) return;
  std::vector<std::uint64_t> offsets;
  // An enum has no field list to walk; its two offsets are those of the tag and of the payload.
  // Flags, with a two-byte tag and no payload data, still expects a payload offset of 2.
  if (r.is_enum()) {
    offsets = {r.tag_offset, r.payload_offset};
  } else {
    for (const auto& f : r.fields) offsets.push_back(f.offset);
  }
  EXPECT_EQ(offsets, e.offsets);
}

// Offsets round up to the alignment of what follows. In Maybe the one-byte tag lies at 0, the
// string needs alignment 8 and so starts at 8, and its 16 bytes end the record at 24. In
// OptionalDateTime the payload needs only alignment 4, so it starts at 4 and its 8 bytes give size
// 12.
INSTANTIATE_TEST_SUITE_P(
    Records, LayoutRules,
    ::testing::Values(
        // The layout rules' own examples and edge cases.
        Expected{"Invalidation", 32, 8, {0, 8, 16}}, Expected{"Maybe", 24, 8, {0, 8}},
        Expected{"PaddedU32", 8, 4, {0}}, Expected{"Empty", 0, 4, {}}, Expected{"Flags", 2, 2, {0, 2}},
        Expected{"Tree", 16, 8, {0}}, Expected{"Pooled", 8, 4, {0}},
        // Shared optional values.
        Expected{"OptionalU8", 2, 1, {0, 1}}, Expected{"OptionalU16", 4, 2, {0, 2}},
        Expected{"OptionalU32", 8, 4, {0, 4}}, Expected{"OptionalU64", 16, 8, {0, 8}},
        Expected{"OptionalI64", 16, 8, {0, 8}}, Expected{"OptionalF64", 16, 8, {0, 8}},
        Expected{"OptionalBool", 2, 1, {0, 1}}, Expected{"OptionalString", 24, 8, {0, 8}},
        Expected{"OptionalBytes", 24, 8, {0, 8}}, Expected{"OptionalDate", 8, 4, {0, 4}},
        Expected{"OptionalDateTime", 12, 4, {0, 4}},
        // Shared records.
        Expected{"DateTime", 8, 4, {0, 4}}, Expected{"DateRange", 16, 4, {0, 8}},
        Expected{"IdLabelRow", 24, 8, {0, 8}}, Expected{"IdTwoLabelsRow", 40, 8, {0, 8, 24}},
        Expected{"ArticleClassificationLookupRow", 56, 8, {0, 4, 8, 24, 40}},
        Expected{"IvaRow", 32, 8, {0, 8, 16}}, Expected{"MunicipalityLookupRow", 56, 8, {0, 8, 24, 40}},
        Expected{"TableStreamOptions", 4, 4, {0}}, Expected{"TableExportFormat", 1, 1, {0, 1}},
        Expected{"GenericTableExportFormat", 1, 1, {0, 1}}, Expected{"GenericTableColumnKind", 1, 1, {}},
        Expected{"GenericTableColumn", 88, 8, {0, 16, 32, 48, 64, 80}},
        Expected{"GenericTable", 32, 8, {0, 16}}, Expected{"SessionInfo", 72, 8, {0, 8, 24, 40, 56, 64}},
        Expected{"InvalidationEvent", 32, 8, {0, 8, 16}}, Expected{"Document", 16, 8, {0}},
        Expected{"Node", 72, 8, {0, 8, 16, 24, 40, 56, 60, 64, 68}}),
    [](const ::testing::TestParamInfo<Expected>& p) { return std::string(p.param.record); });

TEST(LayoutRules, BuiltInTypesHaveTheirFixedLayouts) {
  Diagnostics d;
  const auto result = testing::compile_text(
      "struct TableStreamOptions { order_by: u32; }\nstruct P { rows: seq<R>; total: padded(u32, 4); }\n"
      "struct R { a: PooledStr; b: i64 split; c: padded(PooledStr, 8); }\n"
      "module m { table t(TableStreamOptions) -> P; }\n",
      d);
  ASSERT_TRUE(d.empty()) << d.all().front().text();
  const auto& e = result.service->endpoints.at(0);
  // P itself takes 24 bytes, 16 for the sequence and 8 for the padded total. The initial message
  // of a table stream wraps it and is 8 bytes larger.
  EXPECT_EQ(e.initial->size, 32u);
  EXPECT_EQ(e.initial->align, 8u);
  const Record& row = *result.service->records.at("R");
  // The pooled string takes 8 bytes, the split i64 the next 8, and the last field 16, its 8 bytes
  // of content plus 8 of padding: 32 in all.
  EXPECT_EQ(row.size, 32u);
  EXPECT_EQ(row.fields.at(1).offset, 8u);
  EXPECT_EQ(row.fields.at(2).offset, 16u);
}

}  // namespace
}  // namespace servicec
