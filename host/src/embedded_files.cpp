/*
 * Finds a file in a generated table by hashing its path twice, then unpacks its brotli stream into
 * memory. The first hash picks a bucket, whose displacement seeds the second hash, which picks the
 * slot. Nothing is cached, so each read decompresses again. The table is only read, and the
 * entries and compressed spans handed out point into its storage.
 */
#include "embedded_files.h"

#include <brotli/decode.h>

#include <memory>
#include <stdexcept>

#include "path_hash.h"

namespace vantrel::embedded {

const FileEntry* find_file(const Table& table, std::string_view path) {
  // Both sizes are used as divisors below, so an empty table must leave here.
  if (table.slots.empty() || table.displacements.empty()) return nullptr;
  const auto bucket = path_hash(path, 0) % table.displacements.size();
  const auto slot = path_hash(path, table.displacements[bucket]) % table.slots.size();
  const FileEntry& entry = table.slots[slot];
  // The hash sends unknown paths to some slot too; only this comparison tells a hit from a miss.
  return entry.path == path ? &entry : nullptr;
}

std::span<const unsigned char> compressed_bytes(const Table& table, const FileEntry& entry) {
  return {table.blob + entry.offset, entry.size};
}

std::vector<unsigned char> decompress(std::span<const unsigned char> stream) {
  using State = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;
  // The unique_ptr frees the decoder on the throwing paths as well.
  State state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) throw std::runtime_error("brotli decoder could not be created");
  std::vector<unsigned char> out;
  size_t available_in = stream.size();
  const uint8_t* next_in = stream.data();
  unsigned char chunk[64 * 1024];
  for (;;) {
    // Each round reuses the whole chunk, while available_in and next_in carry on where the decoder
    // stopped. A file of 150 KiB comes out as 64, 64 and 22 KiB.
    size_t available_out = sizeof chunk;
    uint8_t* next_out = chunk;
    const auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out,
                                                      &next_out, nullptr);
    out.insert(out.end(), chunk, next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // Needing more input means the stream is truncated; an error means it is corrupt.
    throw std::runtime_error("embedded file does not decompress: corrupt build");
  }
}

bool read_file(const Table& table, std::string_view path, std::vector<unsigned char>& out) {
  const FileEntry* entry = find_file(table, path);
  if (entry == nullptr) return false;
  // Assigned only after decoding succeeded, so an unknown path or a throw leaves the caller's
  // buffer as it was.
  out = decompress(compressed_bytes(table, *entry));
  return true;
}

}  // namespace vantrel::embedded
