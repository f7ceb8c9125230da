/*
 * Checks the identities and codec list the compiler derives from a service description. Most tests
 * compile the same two-module text, or a copy with one substring replaced, and compare hashes, ids
 * and the fingerprint between endpoints or between compilations. Contracts are read by index in
 * declaration order, so index 0 is alpha::get and index 3 is beta::get; adding or moving a call in
 * the text shifts these.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "test_support.h"

namespace servicec {
namespace {

constexpr const char* kTwoModules = R"(
struct Row align 8 { id: padded(u32, 4); label: string; }
module alpha {
  call get(id: u32) -> Row;
  call rows() -> seq<Row>;
  call forget(u32);
}
module beta {
  call get(u32) -> Row;
  event changes() -> Row;
}
)";

// Reports just the first diagnostic, as a non-fatal failure, because a function that returns a
// value cannot use the ASSERT macros. The calling test therefore goes on after a failed
// compilation.
Compilation compile_ok(const std::string& text) {
  Diagnostics d;
  auto c = testing::compile_text(text, d);
  if (!d.empty()) ADD_FAILURE() << d.all().front().text();
  return c;
}

TEST(Catalog, IdentitiesHaveTheirCanonicalForms) {
  const auto c = compile_ok(kTwoModules);
  const std::regex hex("[0-9a-f]{64}");
  // The pattern refuses zero and leading zeros. The limit of 20 characters below is the length of
  // the largest unsigned 64-bit number, 18446744073709551615.
  const std::regex id("[1-9][0-9]*");
  std::set<std::string> ids;
  std::set<std::string> signatures;
  for (const auto& k : c.catalog->contracts) {
    EXPECT_TRUE(std::regex_match(k.request_hash, hex));
    EXPECT_TRUE(std::regex_match(k.signature_hash, hex));
    EXPECT_TRUE(std::regex_match(k.stable_id, id));
    EXPECT_LE(k.stable_id.size(), 20u);
    ids.insert(k.stable_id);
    signatures.insert(k.signature_hash);
  }
  // Five endpoints must give five distinct values; a collision would shrink the set.
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(signatures.size(), 5u);
  EXPECT_TRUE(std::regex_match(c.catalog->fingerprint, hex));
}

TEST(Catalog, EndpointsOfTheSameShapeDifferByPath) {
  const auto c = compile_ok(kTwoModules);
  const auto& alpha_get = c.catalog->contracts.at(0);
  const auto& beta_get = c.catalog->contracts.at(3);
  EXPECT_NE(alpha_get.signature_hash, beta_get.signature_hash);
  EXPECT_NE(alpha_get.request_hash, beta_get.request_hash);
  EXPECT_NE(alpha_get.stable_id, beta_get.stable_id);
}

TEST(Catalog, ArgumentNamesDoNotChangeIdentitiesButShapesDo) {
  const auto base = compile_ok(kTwoModules);
  std::string renamed = kTwoModules;
  // The count 12 is the length of the searched text. Only alpha::get names its argument, so
  // beta::get stays as it was.
  renamed.replace(renamed.find("get(id: u32)"), 12, "get(key: u32)");
  const auto same = compile_ok(renamed);
  EXPECT_EQ(base.catalog->contracts.at(0).signature_hash, same.catalog->contracts.at(0).signature_hash);
  EXPECT_EQ(base.catalog->fingerprint, same.catalog->fingerprint);

  std::string reshaped = kTwoModules;
  reshaped.replace(reshaped.find("label: string"), 13, "label: seq<u8>");
  const auto changed = compile_ok(reshaped);
  EXPECT_NE(base.catalog->contracts.at(0).signature_hash, changed.catalog->contracts.at(0).signature_hash);
  // The request of alpha::get does not carry Row, so its request hash stays.
  EXPECT_EQ(base.catalog->contracts.at(0).request_hash, changed.catalog->contracts.at(0).request_hash);
  // The id stays although the result type changed, while the fingerprint moves with the changed
  // signature.
  EXPECT_EQ(base.catalog->contracts.at(0).stable_id, changed.catalog->contracts.at(0).stable_id);
  EXPECT_NE(base.catalog->fingerprint, changed.catalog->fingerprint);
}

TEST(Catalog, OneCodecPerDistinctRootTypeWithoutUnit) {
  const auto c = compile_ok(kTwoModules);
  std::vector<std::string> roots;
  for (const auto& codec : c.catalog->codecs) roots.push_back(codec.root->key);
  // Order is that of first use: alpha::get brings u32 and Row, then rows brings seq<Row>. Later
  // uses add nothing, nor do calls without arguments or result.
  EXPECT_EQ(roots, (std::vector<std::string>{"u32", "Row", "seq<Row>"}));
}

TEST(Catalog, CollidingCodecNamesAreRefused) {
  Diagnostics d;
  const auto c = testing::compile_text(
      "struct BytesSeq { }\nmodule m { call a() -> BytesSeq; call b() -> seq<seq<u8>>; }\n", d);
  // The struct BytesSeq and the type seq<seq<u8>> both lead to the name BytesSeqCodec.
  ASSERT_FALSE(d.empty());
  EXPECT_NE(d.all().front().message.find("codec name BytesSeqCodec"), std::string::npos);
  EXPECT_TRUE(c.outputs.empty());
}

}  // namespace
}  // namespace servicec
