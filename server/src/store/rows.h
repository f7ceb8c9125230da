#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>

#include <nlohmann/json.hpp>

// Rows given as JSON (the data set's seed, a test's rows through the control surface) written into the
// schema's tables. Table and column names must be the schema's own; every value is bound.
namespace peer::store {

// The key columns and values of one row, for messages: `id 3`, `user_id 1, permission "*"`.
std::string describe_key(SQLite::Database& db, const std::string& table, const nlohmann::json& row);

// Inserts each row (an object keyed by column name). Throws StoreError for a table or column the schema
// does not have or a value a column cannot take, SQLite::Exception when a constraint refuses a row.
// Runs inside the caller's transaction.
void insert_rows(SQLite::Database& db, const std::string& table, const nlohmann::json& rows);

// Inserts one row; the same rules as insert_rows.
void insert_row(SQLite::Database& db, const std::string& table, const nlohmann::json& row);

}  // namespace peer::store
