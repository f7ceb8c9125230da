/*
 * Searches for one seed per bucket so that every path gets its own slot in a table without gaps.
 * build_perfect_hash chooses the bucket count and try_build attempts it, starting over with twice
 * the count after a failure. Seed 0 is kept for choosing the bucket, so a filled bucket stores at
 * least 1 and an empty one 0.
 */
#include "perfect_hash.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "../src/path_hash.h"

namespace vantrel::embed {
namespace {

// Seeds tried per bucket before the bucket count grows; far above what tables of this size need.
constexpr std::uint32_t kMaxSeed = 1u << 20;

bool try_build(const std::vector<std::string>& keys, std::size_t bucket_count, PerfectHash& out) {
  const std::size_t n = keys.size();
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) buckets[embedded::path_hash(keys[i], 0) % bucket_count].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  // Large buckets are the hardest to place, so they go first, while many slots are free; empty
  // ones sort last, which lets the loop below stop there.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  std::vector<bool> taken(n, false);
  out.displacements.assign(bucket_count, 0);
  out.slot_of_key.assign(n, 0);
  for (std::size_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) break;
    bool placed = false;
    for (std::uint32_t seed = 1; seed < kMaxSeed && !placed; ++seed) {
      std::vector<std::size_t> slots;
      for (std::size_t key : members) {
        const std::size_t slot = embedded::path_hash(keys[key], seed) % n;
        if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) break;
        slots.push_back(slot);
      }
      // A short list means a key hit a taken slot or a neighbour's; nothing was marked yet, so the
      // next seed starts afresh.
      if (slots.size() != members.size()) continue;
      for (std::size_t k = 0; k < members.size(); ++k) {
        taken[slots[k]] = true;
        out.slot_of_key[members[k]] = slots[k];
      }
      out.displacements[b] = seed;
      placed = true;
    }
    if (!placed) return false;
  }
  return true;
}

}  // namespace

PerfectHash build_perfect_hash(const std::vector<std::string>& keys) {
  PerfectHash result;
  if (keys.empty()) return result;
  // Ten keys try 5, 10, 20 and 40 buckets. Equal keys collide under every seed and end in the
  // exception.
  for (std::size_t buckets = std::max<std::size_t>(1, keys.size() / 2); buckets <= keys.size() * 4;
       buckets *= 2) {
    if (try_build(keys, buckets, result)) return result;
  }
  throw std::runtime_error("no perfect hash found for the embedded paths");
}

}  // namespace vantrel::embed
