/*
 * Puts generated rows into an in-memory SQLite table and describes the query that serves them. One
 * function creates and fills the table, the other builds the matching spec of columns, sorts and
 * filters. They share no state, so they agree only because both name the table generated_rows,
 * quote field names through column() and skip sort fields the row lacks. Both must be given the
 * same endpoint and rules.
 */
#include "service/generated_sql.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <stdexcept>

#include "service/row_batch_writer.h"
#include "service/table_fields.h"
#include "service/table_source.h"

namespace peer::service {

namespace fw = flatweave;

namespace {

// Field names come from the service description; quoted all the same, as SQL identifiers.
std::string column(const std::string& field) { return "\"" + field + "\""; }

// The pointer leads into the layout's own field list, so it is valid only as long as that layout;
// null when no field has the name.
const fw::Field* field_named(const fw::Layout* row, const std::string& name) {
  const auto it = std::find_if(row->fields.begin(), row->fields.end(),
                               [&](const fw::Field& f) { return f.name == name; });
  return it == row->fields.end() ? nullptr : &*it;
}

}  // namespace

std::shared_ptr<SQLite::Database> generated_database(const Endpoint& table, std::uint64_t rows,
                                                     std::uint64_t seed, const TableRules& rules) {
  const fw::Layout* row = table.row;
  if (!flat_row(row))
    throw std::invalid_argument(table.path + " rows are not flat: they cannot go in a database");
  // An in-memory database lives as long as its connection, so the returned pointer is what keeps
  // the rows.
  auto db = std::make_shared<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  std::string columns;
  std::string marks;
  for (const fw::Field& f : row->fields) {
    const fw::Layout* l = unpadded(f.layout);
    // Fields id (integer) and name (text) give "id" INTEGER NOT NULL, "name" TEXT NOT NULL, with
    // the marks ?, ?.
    columns += (columns.empty() ? "" : ", ") + column(f.name) +
               (is_text(l)   ? " TEXT NOT NULL"
                : is_real(l) ? " REAL NOT NULL"
                             : " INTEGER NOT NULL");
    marks += marks.empty() ? "?" : ", ?";
  }
  db->exec("CREATE TABLE generated_rows (" + columns + ")");
  const auto source = generated_rows(row, rows, seed);
  // One transaction spans all inserts, which spares a commit per row; an exception on the way
  // rolls everything back.
  SQLite::Transaction transaction(*db);
  SQLite::Statement insert(*db, "INSERT INTO generated_rows VALUES (" + marks + ")");
  Cell c;
  for (std::uint64_t i = 0; i < rows; ++i) {
    for (std::size_t k = 0; k < row->fields.size(); ++k) {
      (void)source->cell(i, k, c);
      const fw::Layout* l = unpadded(row->fields[k].layout);
      // SQL parameters count from 1, so field 0 binds to index 1.
      const int index = static_cast<int>(k + 1);
      if (is_text(l)) {
        insert.bind(index, c.text);
      } else if (is_real(l)) {
        insert.bind(index, c.real);
      } else {
        insert.bind(index, static_cast<std::int64_t>(c.bits));
      }
    }
    insert.exec();
    // A statement must be reset before it can be bound and run again for the next row.
    insert.reset();
  }
  transaction.commit();
  for (const auto& [code, field] : rules.sorts) {
    if (field_named(row, field) == nullptr) continue;
    // Two sort codes may name the same field, and then the second finds its index already there.
    db->exec("CREATE INDEX IF NOT EXISTS " + column("by_" + field) + " ON generated_rows (" + column(field) +
             ")");
  }
  return db;
}

SqlTable generated_spec(const Endpoint& table, const TableRules& rules) {
  const fw::Layout* row = table.row;
  SqlTable spec;
  spec.from = "FROM generated_rows";
  // The rowid follows insertion order, so the default order is that of the generator.
  spec.order = "rowid";
  std::vector<std::string> texts;
  for (const fw::Field& f : row->fields) {
    spec.columns.emplace_back(f.name, column(f.name));
    if (is_text(unpadded(f.layout))) texts.push_back(column(f.name));
  }
  for (const auto& [code, field] : rules.sorts) {
    if (field_named(row, field) != nullptr) spec.sorts.emplace_back(code, column(field));
  }
  // Argument 0 gets no filter. An argument that matches no rule below is passed over without an
  // error.
  for (std::size_t a = 1; a < table.argument_names.size(); ++a) {
    const std::string& name = table.argument_names[a];
    const auto alias = rules.filter_fields.find(name);
    const std::string field = alias == rules.filter_fields.end() ? name : alias->second;
    if (name == "search") {
      spec.filters.push_back({name, SqlFilter::Kind::contains, texts});
    } else if (const fw::Field* f = field_named(row, field)) {
      // Text matches by substring, integers and booleans by equality; a real field gets no filter.
      const fw::Layout* l = unpadded(f->layout);
      if (is_text(l)) spec.filters.push_back({name, SqlFilter::Kind::contains, {column(field)}});
      if (is_integer(l) || is_boolean(l))
        spec.filters.push_back({name, SqlFilter::Kind::equals, {column(field)}});
    } else if (name.ends_with("_period") || name == "period") {
      const fw::Field* date = nullptr;
      if (name == "period") {
        // A bare "period" applies to the first integer field whose name ends in "_date", so field
        // order decides when there are several.
        const auto it = std::find_if(row->fields.begin(), row->fields.end(), [](const fw::Field& candidate) {
          return candidate.name.ends_with("_date") && is_integer(unpadded(candidate.layout));
        });
        if (it != row->fields.end()) date = &*it;
      } else {
        // "_period" has 7 characters: "order_period" (12) keeps its first 5, "order", and looks
        // for "order_date".
        date = field_named(row, name.substr(0, name.size() - 7) + "_date");
      }
      if (date != nullptr) spec.filters.push_back({name, SqlFilter::Kind::between, {column(date->name)}});
    }
  }
  return spec;
}

}  // namespace peer::service
