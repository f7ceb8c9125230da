#pragma once

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace peer::store {

// A prepared statement of SQLite's own API: a long list reads each field straight from it, with none of
// the wrapper's per-column objects (which hold the statement shared and cost more than the field).
class RawStatement {
 public:
  RawStatement(SQLite::Database& db, std::string_view sql) {
    if (sqlite3_prepare_v2(db.getHandle(), sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) !=
        SQLITE_OK) {
      const std::string message = sqlite3_errmsg(db.getHandle());
      sqlite3_finalize(statement_);
      throw SQLite::Exception(message);
    }
  }
  RawStatement(const RawStatement&) = delete;
  RawStatement& operator=(const RawStatement&) = delete;
  ~RawStatement() { sqlite3_finalize(statement_); }

  // Whether a row is there; an error is thrown with SQLite's message.
  bool step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SQLite::Exception(sqlite3_errmsg(sqlite3_db_handle(statement_)));
  }
  [[nodiscard]] sqlite3_stmt* get() const { return statement_; }
  // The row's text in `column`, "" for NULL; the text is asked for before its size, as SQLite counts the
  // bytes of the text it gave.
  [[nodiscard]] std::string_view text(int column) const {
    const auto* at = sqlite3_column_text(statement_, column);
    if (at == nullptr) return {};
    return {reinterpret_cast<const char*>(at),
            static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace peer::store
