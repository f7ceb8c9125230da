#pragma once

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

// The peer's one database: a file (--db) or, without one, memory. Opening migrates it to the peer's
// schema and seeds it from the data set when it is empty; the seed is kept so that a test's reset
// brings it back at once.
namespace peer::store {

// A database the peer cannot work on: corrupt, newer than the peer, or a seed that does not fit.
struct StoreError {
  std::string message;
};

// A mutation refused with a message for the client; the transaction it ran in is rolled back.
struct Refusal {
  std::string message;
};

struct OpenOptions {
  std::string path;         // empty: an in-memory database
  std::string data_folder;  // the JSON data set the seed is made of
  bool reset = false;       // replace whatever the file holds by the seed
};

// What the client reads when a foreign key refuses a change.
inline constexpr const char* kLinkedRecordRefusal =
    "Impossibile completare l'operazione: il record è collegato ad altri dati.";

// Called while `e` is being handled: throws a foreign key's failure as a Refusal (kLinkedRecordRefusal)
// and rethrows anything else as it is.
[[noreturn]] void rethrow_refused_key(const SQLite::Exception& e);

class Database {
 public:
  // Throws StoreError. `article_count` replaces the data set's count of generated articles in the seed
  // (a large store for benchmarks).
  static std::unique_ptr<Database> open(const OpenOptions& options,
                                        std::optional<std::size_t> article_count = std::nullopt);

  SQLite::Database& sql() { return *db_; }
  const std::string& path() const { return path_; }

  // Runs f in one transaction: it commits when f returns, and rolls back when f throws (a Refusal,
  // an SQLite::Exception or anything else), so no mutation is ever half written. A foreign key that
  // refuses the change (a row others still name, or a name of a row that does not exist) becomes a
  // Refusal with its reason in the client's words; other SQLite failures pass as they are.
  // Inside another write, f joins that transaction: one store's write may call another store's.
  template <typename F>
  auto write(F&& f) -> decltype(f()) {
    if (sqlite3_get_autocommit(db_->getHandle()) == 0) return f();
    try {
      SQLite::Transaction transaction(*db_, SQLite::TransactionBehavior::IMMEDIATE);
      if constexpr (std::is_void_v<decltype(f())>) {
        f();
        transaction.commit();
      } else {
        auto result = f();
        transaction.commit();
        return result;
      }
    } catch (const SQLite::Exception& e) {
      rethrow_refused_key(e);
    }
  }

  // Restores the seed the database was opened with (the control surface's reset).
  void restore_seed();

 private:
  Database(std::string path, std::unique_ptr<SQLite::Database> db, std::shared_ptr<SQLite::Database> seed)
      : path_(std::move(path)), db_(std::move(db)), seed_(std::move(seed)) {}

  std::string path_;
  std::unique_ptr<SQLite::Database> db_;
  std::shared_ptr<SQLite::Database>
      seed_;  // in memory, migrated and seeded; shared by the stores of one data set
};

// The schema version this peer writes: the number of its migrations.
int schema_version();

// Copies the whole of `from` into `to`, replacing what `to` held.
void copy_database(SQLite::Database& from, SQLite::Database& to);

}  // namespace peer::store
