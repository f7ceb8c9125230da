#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vantrel::embedded {

// One file of a generated table: its path and where its brotli stream sits in the table's blob.
struct FileEntry {
  std::string_view path;
  std::uint32_t offset;
  std::uint32_t size;
};

// A table generated at build time by vantrel-embed: a minimal perfect hash over the paths
// (bucket displacements, then one slot per file), the compressed blob, and the script hashes.
struct Table {
  const unsigned char* blob;
  std::span<const FileEntry> slots;
  std::span<const std::uint32_t> displacements;
  std::span<const std::string_view> script_hashes;
  std::span<const std::string_view> inline_script_hashes;
};

// Exact, case-sensitive lookup of a whole path; nullptr when the table has no such file.
[[nodiscard]] const FileEntry* find_file(const Table& table, std::string_view path);

// The compressed bytes of an entry.
[[nodiscard]] std::span<const unsigned char> compressed_bytes(const Table& table, const FileEntry& entry);

// Decompresses one brotli stream whole. A stream that does not decode is a broken build:
// throws std::runtime_error.
[[nodiscard]] std::vector<unsigned char> decompress(std::span<const unsigned char> stream);

// Lookup and decompression in one step; empty optional-like result when the path is unknown.
[[nodiscard]] bool read_file(const Table& table, std::string_view path, std::vector<unsigned char>& out);

}  // namespace vantrel::embedded
