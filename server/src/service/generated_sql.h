#pragma once

#include <cstdint>
#include <memory>

#include "service/catalog.h"
#include "service/sql_table.h"
#include "service/table_view.h"

// Generated rows loaded into an in-memory database and served by a query, so that tests and
// benchmarks can meet the database road at any size with rows they can check.
namespace peer::service {

// A database of one table "generated_rows": one column per field of the flat row record (named
// like it), the generated rows in order, an index on every sort field of `rules`.
[[nodiscard]] std::shared_ptr<SQLite::Database> generated_database(const Endpoint& table, std::uint64_t rows,
                                                                   std::uint64_t seed,
                                                                   const TableRules& rules);

// The spec that serves that table as the generic tables are served: the same sort codes, and the
// same filters from the endpoint's arguments (see "Filters" in server/README.md).
[[nodiscard]] SqlTable generated_spec(const Endpoint& table, const TableRules& rules);

}  // namespace peer::service
