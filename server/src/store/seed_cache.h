#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Seeded data sets kept in a folder between runs of one build of the peer: building a seed is most of
// a start, and the test suites start many peers on the same data set. A kept seed is named by its key
// (what it was built from) and the build, since the seeding code changes with the build.
namespace peer::store {

class SeedCache {
 public:
  SeedCache(std::filesystem::path folder, std::string build, std::filesystem::file_time_type build_made)
      : folder_(std::move(folder)), build_(std::move(build)), build_made_(build_made) {}

  // The cache of the running executable in `folder`; none when the executable cannot be told.
  static std::optional<SeedCache> of_this_build(const std::string& folder);

  // An in-memory copy of the seed kept under `key`, or null when there is none this build can use
  // (missing, damaged, or of another schema version).
  std::unique_ptr<SQLite::Database> load(const std::string& key) const;

  // Keeps `seed` under `key`, written aside and renamed so that a reader never sees half a file, and
  // removes seeds written before this build was made. A seed that cannot be kept costs the next run
  // its time, nothing else.
  void keep(SQLite::Database& seed, const std::string& key) const;

  std::filesystem::path file_of(const std::string& key) const;

 private:
  std::filesystem::path folder_;
  std::string build_;
  std::filesystem::file_time_type build_made_;
};

}  // namespace peer::store
