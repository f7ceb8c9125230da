#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/database.h"
#include "store/ids.h"

// The line rows of a registry record (a supplier's prizes, a customer's sites): rows sent with an id
// replace that stored row, rows without one are new, stored rows not sent go. Inside the caller's
// transaction; table and column names are the caller's constants, values are bound.
namespace peer::store::line_rows {

struct Table {
  const char* name;          // the table
  const char* owner_column;  // the record's id column
  const char* columns;       // the row's own columns, after id, owner and position, comma separated
  int column_count;
  const char* what;  // the rows' name in a refusal: "Riga <what> N non trovata"
};

std::set<std::uint32_t> stored_ids(Database& db, const Table& table, std::uint32_t owner);
// "a = ?, b = ?" for the columns "a, b"; "?, ?" for two columns.
std::string assignments(const std::string& columns);
std::string placeholders(int count);

// `bind(statement, first index, row)` binds the row's own columns from `first` on; rows have an
// `std::optional<std::uint32_t> id`.
template <typename Row, typename Bind>
void replace(Database& db, const Table& table, std::uint32_t owner, const std::vector<Row>& rows,
             Bind&& bind) {
  const std::set<std::uint32_t> stored = stored_ids(db, table, owner);
  std::set<std::uint32_t> kept;
  const std::string insert_sql = std::string("INSERT INTO ") + table.name + " (" + table.owner_column +
                                 ", position, " + table.columns + ") VALUES (?, ?, " +
                                 placeholders(table.column_count) + ")";
  const std::string update_sql = std::string("UPDATE ") + table.name + " SET position = ?, " +
                                 assignments(table.columns) + " WHERE id = ? AND " + table.owner_column +
                                 " = ?";
  int position = 0;
  for (const Row& row : rows) {
    if (row.id) {
      if (stored.count(*row.id) == 0 || kept.count(*row.id) != 0)
        throw Refusal{std::string("Riga ") + table.what + " " + std::to_string(*row.id) + " non trovata"};
      kept.insert(*row.id);
      SQLite::Statement q(db.sql(), update_sql);
      q.bind(1, position);
      bind(q, 2, row);
      ids::bind(q, table.column_count + 2, *row.id);
      ids::bind(q, table.column_count + 3, owner);
      q.exec();
    } else {
      SQLite::Statement q(db.sql(), insert_sql);
      ids::bind(q, 1, owner);
      q.bind(2, position);
      bind(q, 3, row);
      q.exec();
    }
    ++position;
  }
  for (const std::uint32_t id : stored) {
    if (kept.count(id) != 0) continue;
    SQLite::Statement q(db.sql(), std::string("DELETE FROM ") + table.name + " WHERE id = ?");
    ids::bind(q, 1, id);
    q.exec();
  }
}

// The rows of one record in their order: `read(statement)` makes a row from the columns id, then the
// table's own columns.
template <typename Row, typename Read>
std::vector<Row> read(Database& db, const Table& table, std::uint32_t owner, Read&& read_row) {
  SQLite::Statement q(db.sql(), std::string("SELECT id, ") + table.columns + " FROM " + table.name +
                                    " WHERE " + table.owner_column + " = ? ORDER BY position, id");
  ids::bind(q, 1, owner);
  std::vector<Row> rows;
  while (q.executeStep()) rows.push_back(read_row(q));
  return rows;
}

}  // namespace peer::store::line_rows
