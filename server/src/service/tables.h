#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/dispatch.h"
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

// nullopt when the endpoint is not served this way (no rows for it).
[[nodiscard]] std::optional<Outcome> serve_table(CallContext& call);
[[nodiscard]] std::optional<Outcome> serve_table_export(CallContext& call);

// Writes a generic table in the format ("Pdf", else a spreadsheet), sends the file as an export stream
// and records it (path, arguments, format, size, SHA-256).
[[nodiscard]] Outcome send_export(CallContext& call, const std::string& format, const json& table);

[[nodiscard]] std::string sha256_hex(const Bytes& bytes);

}  // namespace peer::service
