#include "store/database.h"

#include <SQLiteCpp/Backup.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "store/article_seed.h"
#include "store/cost_chain_seed.h"
#include "store/customer_orders.h"
#include "store/machines.h"
#include "store/migrations.h"
#include "store/production.h"
#include "store/registry_scale_seed.h"
#include "store/rows.h"
#include "store/seed_cache.h"
#include "store/stock_history_seed.h"
#include "store/supplier_orders.h"

namespace peer::store {

namespace {

using nlohmann::json;

constexpr int kBusyTimeoutMs = 5000;
constexpr const char* kResetHint = "; start the peer with --reset-db to replace it by the demo data";

int user_version(SQLite::Database& db) { return db.execAndGet("PRAGMA user_version").getInt(); }

bool has_objects(SQLite::Database& db) {
  return db.execAndGet("SELECT count(*) FROM sqlite_schema").getInt() > 0;
}

void migrate(SQLite::Database& db, const std::string& where) {
  const int from = user_version(db);
  for (const Migration& m : migrations()) {
    if (m.version <= from) continue;
    try {
      SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
      db.exec(m.sql);
      db.exec("PRAGMA user_version = " + std::to_string(m.version));
      transaction.commit();
    } catch (const SQLite::Exception& e) {
      throw StoreError{"migration " + std::string(m.name) + " failed on " + where + ": " + e.what()};
    }
  }
}

// The data set's files in the order they are read.
std::vector<std::filesystem::path> data_set_files(const std::string& folder, std::error_code& ec) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every row of the data set's "tables" sections, file by file: rows of one table from several files are
// concatenated, and a key that a file repeats stops the seed with both files named.
void seed_from_folder(SQLite::Database& db, const std::string& folder,
                      std::optional<std::size_t> article_count) {
  std::error_code ec;
  const std::vector<std::filesystem::path> files = data_set_files(folder, ec);
  if (ec) throw StoreError{"cannot read data set folder " + folder + ": " + ec.message()};
  std::map<std::string, std::map<std::string, std::string>> keys;  // table -> key -> file that gave it
  json document = json::object();  // the other sections, merged as the data set merges them
  SQLite::Transaction transaction(db);
  // Rows may name rows of later files (a profile before its user): keys are checked at the commit.
  db.exec("PRAGMA defer_foreign_keys = ON");
  for (const auto& path : files) {
    std::ifstream in(path);
    const json part = json::parse(in, nullptr, false);
    const std::string file = path.filename().string();
    if (part.is_discarded() || !part.is_object())
      throw StoreError{"data set file " + path.string() + " is not a JSON object"};
    for (const auto& [key, value] : part.items()) {
      if (key == "tables") continue;
      if (document.contains(key) && document[key].is_object() && value.is_object()) {
        document[key].update(value);
      } else {
        document[key] = value;
      }
    }
    const auto tables = part.find("tables");
    if (tables == part.end()) continue;
    if (!tables->is_object()) throw StoreError{"data set file " + file + ": \"tables\" must be an object"};
    for (const auto& [table, rows] : tables->items()) {
      std::string where = "data set file ";
      where.append(file).append(": table ").append(table);
      if (!rows.is_array()) throw StoreError{where + " must be a list"};
      for (const json& row : rows) {
        try {
          insert_row(db, table, row);
        } catch (const StoreError& e) {
          throw StoreError{"data set file " + file + ": " + e.message};
        } catch (const SQLite::Exception& e) {
          std::string message = where;
          const std::string key = describe_key(db, table, row);
          const auto earlier = keys[table].find(key);
          if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_PRIMARYKEY && earlier != keys[table].end()) {
            message.append(": key ").append(key).append(" is already given by ").append(earlier->second);
          } else {
            message.append(", row ").append(key).append(": ").append(e.what());
          }
          throw StoreError{message};
        }
        keys[table].emplace(describe_key(db, table, row), file);
      }
    }
  }
  seed_registry_scale(db, document);
  // The generated articles and their stock, on the registries the tables gave.
  seed_articles(db, document, article_count);
  seed_stock_history(db, document);
  seed_supplier_orders(db, document);
  seed_customer_orders(db, document);
  seed_machine_history(db, document);
  seed_productions(db, document);
  seed_cost_chains(db);
  SQLite::Statement mark(db, "INSERT INTO store_meta (key, value) VALUES ('seeded_from', ?)");
  mark.bind(1, folder);
  mark.exec();
  try {
    transaction.commit();
  } catch (const SQLite::Exception& e) {
    throw StoreError{"the data set of " + folder + " names rows it does not have: " + e.what()};
  }
}

void configure(SQLite::Database& db) {
  db.exec("PRAGMA foreign_keys = ON");
  db.setBusyTimeout(kBusyTimeoutMs);
}

std::unique_ptr<SQLite::Database> make_seed(const std::string& folder,
                                            std::optional<std::size_t> article_count) {
  auto seed = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  configure(*seed);
  migrate(*seed, "the seed");
  seed_from_folder(*seed, folder, article_count);
  return seed;
}

// The seeds this process built, by data set (its files' contents) and article count: building one is most
// of opening a store, and a test process or a reset peer opens several of the same. With a seed cache
// (VANTREL_PEER_SEED_CACHE), other runs of the same build share them too.
std::shared_ptr<SQLite::Database> shared_seed(const std::string& folder,
                                              std::optional<std::size_t> article_count) {
  std::error_code ec;
  const std::vector<std::filesystem::path> files = data_set_files(folder, ec);
  // A folder that cannot be read is not kept: the seed itself says what is wrong with it.
  if (ec) return make_seed(folder, article_count);
  std::ostringstream key;
  key << folder << '\n' << (article_count ? std::to_string(*article_count) : "-") << '\n';
  for (const auto& path : files)
    key << path.filename().string() << '\n' << std::ifstream(path).rdbuf() << '\n';
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<SQLite::Database>> seeds;
  const std::lock_guard lock(mutex);
  auto& seed = seeds[key.str()];
  if (seed) return seed;
  // Process-wide, as the seeds above are: the test suites name a folder for all their peers.
  const char* cache_folder = std::getenv("VANTREL_PEER_SEED_CACHE");
  const std::optional<SeedCache> cache = cache_folder == nullptr || *cache_folder == '\0'
                                             ? std::nullopt
                                             : SeedCache::of_this_build(cache_folder);
  if (!cache) return seed = make_seed(folder, article_count);
  // A seed may date its rows from the day it is built: a kept one serves that day only.
  const auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  key << "day " << day.time_since_epoch().count() << '\n';
  if (auto loaded = cache->load(key.str())) {
    configure(*loaded);
    return seed = std::move(loaded);
  }
  seed = make_seed(folder, article_count);
  cache->keep(*seed, key.str());
  return seed;
}

void remove_database_files(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ec;
    std::filesystem::remove(path + suffix, ec);
    if (ec) throw StoreError{"cannot remove " + path + suffix + ": " + ec.message()};
  }
}

std::unique_ptr<SQLite::Database> open_file(const std::string& path, SQLite::Database& seed) {
  const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
  if (!std::filesystem::is_directory(folder))
    throw StoreError{"the folder of database " + path + " does not exist: " + folder.string()};
  std::unique_ptr<SQLite::Database> db;
  try {
    db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db->setBusyTimeout(kBusyTimeoutMs);
    // Read before anything is written: a damaged file is refused as it is, never overwritten.
    const std::string check = db->execAndGet("PRAGMA quick_check").getString();
    if (check != "ok") throw StoreError{"database " + path + " is damaged: " + check + kResetHint};
  } catch (const SQLite::Exception& e) {
    throw StoreError{"database " + path + " cannot be opened: " + e.what() + kResetHint};
  }
  const int version = user_version(*db);
  if (version > schema_version()) {
    throw StoreError{"database " + path + " has schema version " + std::to_string(version) +
                     ", newer than this peer's " + std::to_string(schema_version()) + ": use a newer peer" +
                     kResetHint};
  }
  if (version == 0 && has_objects(*db))
    throw StoreError{"database " + path + " is not a vantrel-peer database" + kResetHint};
  try {
    if (version == 0) copy_database(seed, *db);
    if (db->execAndGet("PRAGMA journal_mode = WAL").getString() != "wal")
      throw StoreError{"database " + path + " cannot use write-ahead logging"};
    db->exec("PRAGMA synchronous = NORMAL");
    configure(*db);
    migrate(*db, path);
  } catch (const SQLite::Exception& e) {
    throw StoreError{"database " + path + ": " + e.what()};
  }
  return db;
}

}  // namespace

void rethrow_refused_key(const SQLite::Exception& e) {
  if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_FOREIGNKEY) throw Refusal{kLinkedRecordRefusal};
  throw;
}

void copy_database(SQLite::Database& from, SQLite::Database& to) {
  SQLite::Backup backup(to, from);
  // A destination another connection holds answers busy or locked without copying anything.
  const int done = backup.executeStep();
  if (done != SQLITE_DONE)
    throw SQLite::Exception("the database could not be replaced: " + std::string(sqlite3_errstr(done)), done);
}

int schema_version() { return migrations().empty() ? 0 : migrations().back().version; }

std::unique_ptr<Database> Database::open(const OpenOptions& options,
                                         std::optional<std::size_t> article_count) {
  std::shared_ptr<SQLite::Database> seed;
  try {
    seed = shared_seed(options.data_folder, article_count);
  } catch (const SQLite::Exception& e) {
    throw StoreError{"cannot seed from " + options.data_folder + ": " + e.what()};
  }
  std::unique_ptr<SQLite::Database> db;
  if (options.path.empty()) {
    db = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    copy_database(*seed, *db);
    configure(*db);
  } else {
    if (options.reset) remove_database_files(options.path);
    db = open_file(options.path, *seed);
  }
  return std::unique_ptr<Database>(new Database(options.path, std::move(db), std::move(seed)));
}

void Database::restore_seed() { copy_database(*seed_, *db_); }

}  // namespace peer::store
