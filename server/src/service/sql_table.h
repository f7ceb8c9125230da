#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/dispatch.h"
#include "service/table_cursor.h"

namespace SQLite {
class Database;
}

// Table streams answered from a prepared query: the sort code becomes the ORDER BY, the filters
// WHERE conditions with bound parameters (no argument is ever pasted into the SQL text), the total
// comes from the same FROM and WHERE, and the rows are stepped from the cursor as the client's credit
// reaches them. The SQL texts of a spec are the handler's own constants.
namespace peer::service {

// How one argument of the endpoint filters its rows; an argument that is None (or an empty text)
// filters nothing.
struct SqlFilter {
  enum class Kind {
    contains,  // a text (or Some text) that one of `columns` contains literally, ASCII letters
               // compared without case
    equals,    // an integer or boolean (or Some of one) that `columns[0]` equals
    between,   // a DateRange of packed dates: from <= columns[0] <= to, a None end open
    path,      // a tree path text (or Some text, ">1>2"): columns[0] is it or continues it after ">", so
               // that ">1>2" keeps ">1>2>5" but never ">1>23"
    // An integer (or Some integer) bound to one "?" of `from` per entry of `columns` (which name what
    // each stands for), in the order of the filters: a value the query needs that no row field holds
    // (a report's date).
    parameter,
    // An integer (or Some integer) bound to the one "?" of the condition `columns[0]`, a condition of its
    // own (a document that holds a line of that article: "EXISTS (... = ?)"); None filters nothing.
    condition,
  };
  std::string argument;  // the argument's name in the service description
  Kind kind = Kind::contains;
  std::vector<std::string> columns;  // SQL expressions
};

// A text field of few distinct texts (a registry's names, fixed labels), read once per query instead of
// joined for every row: `key` is the SQL expression of the row's integer key, `texts` a query of
// (key, text) pairs. A key that `texts` does not give, and a NULL key, read as "" (as a LEFT JOIN's
// coalesce(..., '') would). Sorts and filters on the field name their own SQL.
struct SqlKeyedText {
  std::string field;
  std::string key;
  std::string texts;
};

// Integers that every row keeps packed in one text, each part its value's low 4 or 8 bytes in 8 or 16
// hexadecimal digits (printf's "%08x" of "x & 4294967295", "%016x" of x), the parts in order with
// nothing between: one column read a row instead of one per value (a generated column that the list's
// index holds). A part's field is read from it, not from `columns`: an integer as its bits (the low 4
// bytes zero-extended for 8 digits), a floating-point field as the part divided by `divisor` (as
// "x / 100.0" gives it), a keyed text as the texts of the part's value. A NULL packs as 0 (a key that
// may be NULL packs as one that no text has).
struct SqlPackedPart {
  std::string field;
  int digits = 16;       // 8 or 16
  double divisor = 1.0;  // floating-point fields only
};

struct SqlPacked {
  std::string text;  // the SQL expression of the packed text
  std::vector<SqlPackedPart> parts;
};

// A count kept apart (per article, by triggers), for a call whose only conditions are the filters of
// `arguments`: `query` gives the count with the values those filters bind, in their order ("SELECT
// coalesce((SELECT n FROM counts WHERE id = ?), 0)"). Any other condition counts the rows.
struct SqlKeptCount {
  std::vector<std::string> arguments;
  std::string query;
};

struct SqlTable {
  // The rows: "FROM ..." with any joins, and a fixed condition ("" for none).
  std::string from;
  std::string where;
  // For each field of the row record, by name, the SQL expression that gives it. Integers and
  // booleans are read as 64-bit integers, floating-point fields as reals, texts as UTF-8 (NULL reads
  // as 0 or "").
  std::vector<std::pair<std::string, std::string>> columns;
  // Even sort code c -> the expression that c sorts descending and c - 1 ascending.
  std::vector<std::pair<std::uint32_t, std::string>> sorts;
  std::vector<SqlFilter> filters;
  // The rows' own order: order code 0, and the tie-break of every sort (e.g. "a.id").
  std::string order;
  // The FROM that counts them, when a cheaper one gives the same count under every filter (joins that
  // neither add nor drop a row left out); "" counts with `from`.
  std::string count_from = {};
  // Fields read through their key; `columns` need not name them.
  std::vector<SqlKeyedText> keyed_texts = {};
  // Fields read from one packed text; neither `columns` nor a keyed text's `key` need name them.
  std::optional<SqlPacked> packed = {};
  std::optional<SqlKeptCount> kept_count = {};
};

// The LIKE pattern (with ESCAPE '\\') that finds `text` anywhere, its own characters matching themselves.
[[nodiscard]] std::string like_pattern(const std::string& text);

// The rows of `table` (a table endpoint) for a call's arguments (options first, then `filter_count`
// filters); the cursor keeps `owner` alive with it. Throws ViewError for an unknown sort code and
// std::logic_error for a spec that does not cover the row record. Unordered, the rows come in the
// order the database finds cheapest (for totals).
[[nodiscard]] std::unique_ptr<RowCursor> sql_cursor(SQLite::Database& db, const SqlTable& spec,
                                                    const Endpoint& table, const std::vector<json>& arguments,
                                                    std::size_t filter_count,
                                                    std::shared_ptr<const void> owner = nullptr,
                                                    bool ordered = true);

// A screen's handlers: the table stream, and its "_export" stream (the same filters and sort, the
// file written as the rows are read).
[[nodiscard]] Outcome sql_table_stream(CallContext& call, SQLite::Database& db, const SqlTable& spec);
[[nodiscard]] Outcome sql_table_export(CallContext& call, SQLite::Database& db, const SqlTable& spec);
// What a list checks of a call before its query (a filter its user may not use): an outcome refuses it.
using TableCheck = std::optional<Outcome> (*)(CallContext&);
// Registers both for the table stream at `path`, and its totals for the control surface. The export
// needs `export_permission` when given, else the list's; `check` runs before either query.
void add_sql_table(Handlers& handlers, app::Context& app, SQLite::Database& db, const std::string& path,
                   SqlTable spec, const Permission& permission,
                   const std::optional<Permission>& export_permission = std::nullopt,
                   TableCheck check = nullptr);

}  // namespace peer::service
