/*
 * Reads the ids a record's rows have now and builds the SQL fragments from which the header's
 * templates assemble their UPDATE and INSERT statements.
 */
#include "store/line_rows.h"

#include <algorithm>

namespace peer::store::line_rows {

std::set<std::uint32_t> stored_ids(Database& db, const Table& table, std::uint32_t owner) {
  SQLite::Statement q(db.sql(),
                      std::string("SELECT id FROM ") + table.name + " WHERE " + table.owner_column + " = ?");
  ids::bind(q, 1, owner);
  std::set<std::uint32_t> out;
  while (q.executeStep()) out.insert(ids::of(q.getColumn(0)));
  return out;
}

std::string assignments(const std::string& columns) {
  std::string out;
  std::size_t start = 0;
  while (start < columns.size()) {
    // For "a, b" the first pass ends at the comma and gives "a = ?"; the second finds none, ends
    // at size 4 and skips the blank.
    const std::size_t end = std::min(columns.find(',', start), columns.size());
    const std::size_t first = columns.find_first_not_of(' ', start);
    if (!out.empty()) out += ", ";
    out += columns.substr(first, end - first) + " = ?";
    start = end + 1;
  }
  return out;
}

std::string placeholders(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += i == 0 ? "?" : ", ?";
  return out;
}

}  // namespace peer::store::line_rows
