#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/dispatch.h"
#include "service/table_cursor.h"
#include "service/table_source.h"

// Table streams and their "_export" streams, served the same way for every table endpoint: rows from a
// generated table or the data set, filtered by the endpoint's arguments and sorted by its sort code.
namespace peer::service {

// The rows of a table stream, or null when neither a generated table nor the data set has any.
[[nodiscard]] std::shared_ptr<const TableSource> table_source(const app::Context& app, const Endpoint& table);
// The data set's rules of a table: "table_sorts": {path: {code: field}} and
// "table_filters": {path: {argument: field}}.
[[nodiscard]] TableRules table_rules(const app::DataSet& data, const std::string& path);
// The view a call asks for: `arguments` are all the call's arguments, options first.
[[nodiscard]] std::shared_ptr<const TableView> view_of(const app::Context& app, const Endpoint& table,
                                                       const std::vector<json>& arguments,
                                                       std::size_t filter_count);

// The count and exact sums of a table's rows for a call's arguments (options first), wherever its rows
// come from; throws ViewError for a table without rows or an unknown sort code.
[[nodiscard]] json totals_of(const app::Context& app, const Endpoint& table,
                             const std::vector<json>& arguments);

// nullopt when the endpoint is not served this way (no rows for it).
[[nodiscard]] std::optional<Outcome> serve_table(CallContext& call);
[[nodiscard]] std::optional<Outcome> serve_table_export(CallContext& call);

// Writes a generic table in the format ("Pdf", else a spreadsheet), sends the file as an export stream
// and records it (path, arguments, format, size, SHA-256).
[[nodiscard]] Outcome send_export(CallContext& call, const std::string& format, const json& table);

// Writes the rest of a cursor's rows of a table stream in the format, one column per field of its row
// record, then sends and records the file as send_export does. Both are long calls: the file is made
// on the worker pool.
[[nodiscard]] Outcome send_rows_export(CallContext& call, const Endpoint& table,
                                       std::unique_ptr<RowCursor> rows, const std::string& format);
// The same with the cursor made on the worker pool too (a view to sort first, a query to count).
// `rows` may touch only what it captured.
[[nodiscard]] Outcome send_rows_export(CallContext& call, const Endpoint& table, const std::string& format,
                                       std::function<std::shared_ptr<RowCursor>()> rows);
// The same on the caller's thread, for a cursor the caller keeps.
[[nodiscard]] Outcome send_rows_export(CallContext& call, const Endpoint& table, RowCursor& rows,
                                       const std::string& format);

// The table stream that an "_export" stream exports, or null.
[[nodiscard]] const Endpoint* exported_table(const app::Context& app, const Endpoint& export_stream);

[[nodiscard]] std::string sha256_hex(const Bytes& bytes);

}  // namespace peer::service
