/*
 * Inserts JSON objects as table rows, matching object keys to column names. insert_rows checks the
 * table and each key against the live schema, builds one INSERT per row from the names found
 * there, and hands the values to bind_value, which picks the SQLite type from the JSON type. Since
 * rows go in one by one, a refused row leaves the earlier ones to the caller's transaction.
 * describe_key uses the same column lookup to render a row's primary key as text.
 */
#include "store/rows.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "store/database.h"

namespace peer::store {

namespace {

using nlohmann::json;

struct Column {
  std::string name;
  std::string type;
  int key_position = 0;  // 1, 2, ... for the primary key's columns
};

// The tables a seed or a test may fill: the schema's own, not SQLite's and not the store's bookkeeping.
std::string schema_table(SQLite::Database& db, const std::string& table) {
  // The underscore is escaped because a bare one in LIKE matches any character. The returned name
  // is known to exist, which lets insert_rows put it into SQL text, where a table name cannot be
  // bound.
  SQLite::Statement q(db,
                      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ? AND name NOT LIKE "
                      "'sqlite\\_%' ESCAPE '\\' AND name <> 'store_meta'");
  q.bind(1, table);
  if (!q.executeStep()) throw StoreError{"unknown table " + table};
  return q.getColumn(0).getString();
}

std::vector<Column> columns_of(SQLite::Database& db, const std::string& table) {
  SQLite::Statement q(db, "SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid");
  q.bind(1, table);
  std::vector<Column> out;
  while (q.executeStep())
    out.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2)});
  return out;
}

// The match is case-sensitive. The pointer aims into `columns`, so that vector must outlive it
// unchanged.
const Column* column_named(const std::vector<Column>& columns, const std::string& name) {
  for (const Column& c : columns) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

void bind_value(SQLite::Statement& q, int index, const Column& column, const std::string& table,
                const json& value) {
  const std::string where = "column " + column.name + " of table " + table;
  switch (value.type()) {
    case json::value_t::null:
      q.bind(index);
      return;
    case json::value_t::boolean:
      q.bind(index, value.get<bool>() ? 1 : 0);
      return;
    case json::value_t::number_integer:
      q.bind(index, value.get<std::int64_t>());
      return;
    case json::value_t::number_unsigned:
      // SQLite integers are signed 64-bit: 9223372036854775807 still fits, and one more would turn
      // negative in the conversion below.
      if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        throw StoreError{where + " takes no integer beyond 64 bits"};
      q.bind(index, value.get<std::int64_t>());
      return;
    case json::value_t::number_float:
      q.bind(index, value.get<double>());
      return;
    case json::value_t::string:
      q.bind(index, value.get<std::string>());
      return;
    // The declared type must read exactly BLOB. A value such as 256 or -1 is refused rather than
    // cut down to a byte.
    case json::value_t::array: {
      // A list of byte values fills a BLOB column (pictures).
      if (column.type != "BLOB") throw StoreError{where + " takes no list"};
      std::vector<std::uint8_t> bytes;
      bytes.reserve(value.size());
      for (const json& b : value) {
        if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255)
          throw StoreError{where + " takes a list of byte values"};
        bytes.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
      }
      // This bind copies the bytes, as it must: `bytes` is gone before the statement runs.
      q.bind(index, bytes.data(), static_cast<int>(bytes.size()));
      return;
    }
    case json::value_t::binary:
      q.bind(index, value.get_binary().data(), static_cast<int>(value.get_binary().size()));
      return;
    default:
      throw StoreError{where + " takes no object"};
  }
}

}  // namespace

// For key columns customer_id and position and the row {"customer_id": 5}, the result is
// "customer_id 5, position null". Columns come in table order, strings keep their JSON quotes, and
// a table without a primary key gives an empty text.
std::string describe_key(SQLite::Database& db, const std::string& table, const json& row) {
  std::vector<Column> key;
  for (const Column& c : columns_of(db, table)) {
    if (c.key_position > 0) key.push_back(c);
  }
  std::string out;
  for (const Column& c : key) {
    if (!out.empty()) out += ", ";
    out += c.name + " " + (row.is_object() && row.contains(c.name) ? row[c.name].dump() : "null");
  }
  return out;
}

void insert_row(SQLite::Database& db, const std::string& table, const json& row) {
  // Wrapped in a one-element list, a row that is itself a list is still refused as no object.
  insert_rows(db, table, json::array({row}));
}

void insert_rows(SQLite::Database& db, const std::string& table, const json& rows) {
  const std::string name = schema_table(db, table);
  const std::vector<Column> columns = columns_of(db, name);
  if (!rows.is_array()) throw StoreError{"rows of table " + name + " must be a list"};
  for (const json& row : rows) {
    // An empty object would leave the INSERT without columns, which is not valid SQL.
    if (!row.is_object() || row.empty()) throw StoreError{"each row of table " + name + " must be an object"};
    std::vector<const Column*> used;
    std::string names;
    std::string marks;
    for (const auto& [key, value] : row.items()) {
      const Column* c = column_named(columns, key);
      if (c == nullptr) {
        std::string message = "table ";
        throw StoreError{message.append(name).append(" has no column ").append(key)};
      }
      used.push_back(c);
      names.append(names.empty() ? "\"" : ", \"").append(c->name).append("\"");
      marks += marks.empty() ? "?" : ", ?";
    }
    // The statement holds only the schema's own names; the values are all bound.
    std::string statement = "INSERT INTO \"" + name + "\" (";
    statement.append(names).append(") VALUES (").append(marks).append(")");
    // Prepared anew for each row, since rows may name different columns; those left out take their
    // defaults.
    SQLite::Statement q(db, statement);
    int index = 1;
    for (const auto& [key, value] : row.items()) {
      // Both loops walk the same unchanged object in the same order, so mark n belongs to used[n -
      // 1]; SQLite counts marks from 1.
      bind_value(q, index, *used[static_cast<std::size_t>(index - 1)], name, value);
      ++index;
    }
    q.exec();
  }
}

}  // namespace peer::store
