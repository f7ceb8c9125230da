#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../fuzz/fuzz_layouts.h"

namespace {

// Every corpus input of the fuzz target runs through the same entry in the normal build.
TEST(FuzzCorpus, ReplaysWithoutFault) {
  const std::filesystem::path folder = std::filesystem::path(PEER_SOURCE_DIR) / "fuzz" / "corpus";
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    peer::fuzz::fuzz_one(bytes.data(), bytes.size());
    ++count;
  }
  EXPECT_GT(count, 0u);
}

}  // namespace
