/*
 * Copies SQLite databases between memory and files whose names are a hash of the build and a key.
 * of_this_build fixes the build text and time; load and keep then reach the same file through
 * file_of. A null from load means the seed has to be built, after which keep can store it for
 * later runs.
 */
#include "store/seed_cache.h"

#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <system_error>

#include "store/database.h"

namespace peer::store {

namespace {

// The cast keeps bytes above 127 from being sign-extended before the xor, and the unsigned product
// wraps modulo 2^64. The hex is not padded, so its length can vary.
std::string fnv1a_hex(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  std::ostringstream out;
  out << std::hex << hash;
  return out.str();
}

}  // namespace

std::optional<SeedCache> SeedCache::of_this_build(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  const auto size = std::filesystem::file_size(self, ec);
  if (ec) return std::nullopt;
  const auto made = std::filesystem::last_write_time(self, ec);
  if (ec) return std::nullopt;
  // Path, size and write time together identify the build, so a change in one of them leads to
  // different file names.
  std::string build = self.string();
  build.append("\n").append(std::to_string(size)).append("\n");
  build.append(std::to_string(made.time_since_epoch().count()));
  return SeedCache(folder, std::move(build), made);
}

std::filesystem::path SeedCache::file_of(const std::string& key) const {
  return folder_ / (fnv1a_hex(build_ + '\n' + key) + ".seed");
}

std::unique_ptr<SQLite::Database> SeedCache::load(const std::string& key) const {
  const std::filesystem::path file = file_of(key);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
  try {
    SQLite::Database kept(file.string(), SQLite::OPEN_READONLY);
    // A kept seed is written aside and renamed, so it is whole or missing; one cut short fails here, as
    // its header counts pages past its end. No page-by-page check: on the demo's seed it cost each start
    // more than the copy itself.
    if (kept.execAndGet("PRAGMA user_version").getInt() != schema_version()) return nullptr;
    auto seed = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    copy_database(kept, *seed);
    return seed;
  } catch (const SQLite::Exception&) {
    return nullptr;  // not a database: it is built again and replaced
  }
}

void SeedCache::keep(SQLite::Database& seed, const std::string& key) const {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return;
  const std::filesystem::path file = file_of(key);
  // The process id keeps two processes storing the same key from writing into one partial file.
  const std::filesystem::path partial = file.string() + "." + std::to_string(::getpid()) + ".partial";
  try {
    {
      // The inner block closes the database before the file is renamed.
      SQLite::Database out(partial.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      copy_database(seed, out);
    }
    std::filesystem::rename(partial, file, ec);
  } catch (const SQLite::Exception&) {
    ec = std::make_error_code(std::errc::io_error);
  }
  if (ec) {
    std::filesystem::remove(partial, ec);
    return;
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    // A separate error code lets the loop go on when one entry cannot be read.
    std::error_code entry_ec;
    const auto written = std::filesystem::last_write_time(entry.path(), entry_ec);
    // Partial files end in ".partial", so another process's unfinished copy is not removed here.
    if (!entry_ec && entry.path().extension() == ".seed" && written < build_made_)
      std::filesystem::remove(entry.path(), entry_ec);
  }
}

}  // namespace peer::store
