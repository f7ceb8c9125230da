/*
 * Checks that build_perfect_hash gives n keys n different slots and that a lookup using only the
 * displacements reaches the same slots. slot_of repeats that lookup separately from the builder,
 * so both must agree on path_hash and its seeds.
 */
#include "../embed/perfect_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "path_hash.h"

namespace vantrel::embed {
namespace {

// The runtime side of the lookup, as embedded_files.cpp does it.
std::size_t slot_of(const PerfectHash& hash, const std::string& key, std::size_t n) {
  // Seed 0 picks the bucket, and the bucket's displacement is then the seed that picks the slot.
  // Both moduli must be nonzero, so this cannot be called for an empty table.
  const auto bucket = embedded::path_hash(key, 0) % hash.displacements.size();
  return embedded::path_hash(key, hash.displacements[bucket]) % n;
}

class PerfectHashSizes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PerfectHashSizes, EveryKeyGetsItsOwnSlotAndTheLookupFindsIt) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < GetParam(); ++i)
    keys.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
  const PerfectHash hash = build_perfect_hash(keys);
  ASSERT_EQ(hash.slot_of_key.size(), keys.size());
  // The set drops duplicates, so an equal size means no two keys share a slot. With each slot
  // below n, the table has no gaps.
  std::set<std::size_t> slots(hash.slot_of_key.begin(), hash.slot_of_key.end());
  EXPECT_EQ(slots.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_LT(hash.slot_of_key[i], keys.size());
    EXPECT_EQ(slot_of(hash, keys[i], keys.size()), hash.slot_of_key[i]) << keys[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, PerfectHashSizes, ::testing::Values(1, 2, 3, 34, 500));

TEST(PerfectHash, AnEmptyTableHasNoBuckets) { EXPECT_TRUE(build_perfect_hash({}).displacements.empty()); }

}  // namespace
}  // namespace vantrel::embed
