#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::embed {

// A minimal perfect hash by hash and displace: keys fall into buckets, and each bucket gets the
// first seed that sends all its keys to slots still free.
struct PerfectHash {
  std::vector<std::uint32_t> displacements;  // one per bucket
  std::vector<std::size_t> slot_of_key;      // the slot of keys[i]
};

[[nodiscard]] PerfectHash build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace vantrel::embed
