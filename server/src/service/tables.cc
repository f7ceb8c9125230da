/*
 * Answers table streams, their exports and their totals from whichever store holds a table's rows.
 * A generated table with a database is read through an SQL cursor; otherwise generated or data-set
 * rows are wrapped in a filtered, sorted view. The serving and totals functions try the cursor
 * first and fall back to the view. Exports turn either one into rows for send_sheet, which writes
 * the file, prepares the outcome and appends a record to the context's export list. A ViewError
 * becomes a handler error in the serve functions, while totals_of lets it through.
 */
#include "service/tables.h"

#include <cstdlib>
#include <string_view>

#include "app/log.h"
#include "auth/text_auth.h"
#include "service/generated_sql.h"
#include "service/sql_table.h"
#include "service/table_export.h"

namespace peer::service {

namespace {

constexpr std::string_view kExportSuffix = "_export";

// The sort code sits in the options object at the front of the arguments; without such an object,
// or without the key in it, the code is 0.
std::uint32_t order_of(const std::vector<json>& arguments) {
  if (arguments.empty() || !arguments[0].is_object()) return 0;
  return arguments[0].value("order_by", 0u);
}

}  // namespace

const Endpoint* exported_table(const app::Context& app, const Endpoint& e) {
  // The length test turns away a method that is nothing but the suffix, as no table name would be
  // left. In module m, "x_export" looks up "m::x".
  if (e.method.size() <= kExportSuffix.size() || !e.method.ends_with(kExportSuffix)) return nullptr;
  const Endpoint* table =
      app.catalog->find(e.module + "::" + e.method.substr(0, e.method.size() - kExportSuffix.size()));
  // A table without a row record cannot be exported, because the columns are taken from that
  // record.
  return table != nullptr && table->row != nullptr ? table : nullptr;
}

std::shared_ptr<const TableSource> table_source(const app::Context& app, const Endpoint& table) {
  // A generated table takes precedence over data-set rows stored under the same path.
  if (const auto it = app.generated_tables.find(table.path); it != app.generated_tables.end()) {
    return generated_rows(table.row, it->second.rows, it->second.seed);
  }
  const json* rows = app.data->response_for(table.path);
  // An empty array still yields a source, with no rows in it; null is kept for a path that has no
  // array at all.
  if (rows == nullptr || !rows->is_array()) return nullptr;
  return json_rows(*rows);
}

namespace {

// The result points into `doc`, so it is good only while that document lives unchanged.
const json* table_entry(const json& doc, const char* key, const std::string& path) {
  const auto all = doc.find(key);
  if (all == doc.end() || !all->is_object()) return nullptr;
  const auto table = all->find(path);
  return table == all->end() || !table->is_object() ? nullptr : &*table;
}

}  // namespace

TableRules table_rules(const app::DataSet& data, const std::string& path) {
  TableRules rules;
  if (const json* sorts = table_entry(data.document(), "table_sorts", path)) {
    for (const auto& [code, field] : sorts->items()) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(code.c_str(), &end, 10);
      // The whole key has to be a number: "4" is kept, "4x", "5" and "0" are dropped. An empty key
      // parses as 0 and a key too long for the type parses as the largest value, which is odd, so
      // both are dropped too.
      if (*end == '\0' && value % 2 == 0 && value != 0 && value <= UINT32_MAX && field.is_string()) {
        rules.sorts.emplace_back(static_cast<std::uint32_t>(value), field.get<std::string>());
      }
    }
  }
  if (const json* filters = table_entry(data.document(), "table_filters", path)) {
    for (const auto& [argument, field] : filters->items()) {
      if (field.is_string()) rules.filter_fields[argument] = field.get<std::string>();
    }
  }
  return rules;
}

std::shared_ptr<const TableView> view_of(const app::Context& app, const Endpoint& table,
                                         const std::vector<json>& arguments, std::size_t filter_count) {
  std::shared_ptr<const TableSource> source = table_source(app, table);
  if (!source) return nullptr;
  std::vector<json> filters;
  // Slot 0 holds the options, so filters start at 1. With options, a, b and a format, a
  // filter_count of 2 passes on a and b only.
  for (std::size_t i = 1; i < arguments.size() && filters.size() < filter_count; ++i)
    filters.push_back(arguments[i]);
  return make_view(table, std::move(source), filters, order_of(arguments),
                   table_rules(*app.data, table.path));
}

std::unique_ptr<RowCursor> database_cursor(const app::Context& app, const Endpoint& table,
                                           const std::vector<json>& arguments, std::size_t filter_count,
                                           bool ordered = true) {
  const auto it = app.generated_tables.find(table.path);
  // Null tells the caller to use view_of instead; a generated table may have no database.
  if (it == app.generated_tables.end() || !it->second.database) return nullptr;
  const std::shared_ptr<SQLite::Database>& db = it->second.database;
  return sql_cursor(*db, generated_spec(table, table_rules(*app.data, table.path)), table, arguments,
                    filter_count, db, ordered);
}

json totals_of(const app::Context& app, const Endpoint& table, const std::vector<json>& arguments) {
  const auto totals = app.table_totals.find(table.path);
  // A registered totals function is used only when the table is not generated; a generated table
  // is summed from its own rows.
  if (totals != app.table_totals.end() && app.generated_tables.count(table.path) == 0)
    return totals->second(arguments);
  // Sums do not depend on row order, so the cursor is asked for unordered rows.
  if (auto cursor = database_cursor(app, table, arguments, arguments.size(), false))
    return cursor_totals(table.row, *cursor);
  const auto view = view_of(app, table, arguments, arguments.size());
  if (!view) throw ViewError{table.path + " has no rows"};
  return view_totals(table, *view);
}

std::optional<Outcome> serve_table(CallContext& c) {
  try {
    // Both the cursor and the view are made inside the try, since an unknown sort code is reported
    // by throwing.
    if (auto cursor = database_cursor(c.app, c.endpoint, c.arguments, c.arguments.size()))
      return Outcome::table(c.endpoint, std::move(cursor), c.maximum_message_bytes);
    auto view = view_of(c.app, c.endpoint, c.arguments, c.arguments.size());
    if (!view) return std::nullopt;
    return Outcome::table(c.endpoint, std::move(view), c.maximum_message_bytes);
  } catch (const ViewError& e) {
    return Outcome::error(tavix::ErrorCode::handler, e.message);
  }
}

std::optional<Outcome> serve_table_export(CallContext& c) {
  const Endpoint* table = exported_table(c.app, c.endpoint);
  if (table == nullptr || c.arguments.empty()) return std::nullopt;
  std::unique_ptr<RowCursor> cursor;
  try {
    // The last argument is the format; the ones between are the table's filters.
    cursor = database_cursor(c.app, *table, c.arguments, c.arguments.size() - 2);
    // Without a database the view is wrapped in a cursor, so one export path serves both kinds of
    // table.
    if (!cursor) {
      auto view = view_of(c.app, *table, c.arguments, c.arguments.size() - 2);
      if (!view) return std::nullopt;
      cursor = view_cursor(table->row, std::move(view));
    }
  } catch (const ViewError& e) {
    return Outcome::error(tavix::ErrorCode::handler, e.message);
  }
  return send_rows_export(c, *table, *cursor, c.arguments.back().value("variant", std::string()));
}

namespace {

// Writes the sheet, then sends the file in chunks read as credit reaches them, and records it.
Outcome send_sheet(CallContext& c, const std::string& format, const ExportSheet& sheet) {
  std::string error;
  const std::shared_ptr<const ExportFile> file = write_export(format, sheet, error);
  if (!file) return Outcome::error(tavix::ErrorCode::handler, error);
  // The reader holds a share of the file, because chunks are still read from it after this
  // function has returned.
  Outcome o = Outcome::file_reader(
      c.endpoint, file->size(), [file](std::uint64_t at, std::size_t n) { return file->read(at, n); },
      c.maximum_message_bytes);
  // Leaving here keeps a stream that could not be set up out of the export records.
  if (o.type == Outcome::Type::error) return o;
  const std::size_t chunk = export_chunk_bytes(file->size(), c.maximum_message_bytes);
  // Rounds up to count a short last chunk: 10 bytes in chunks of 4 give 13 / 4 = 3.
  const std::uint64_t chunks = (file->size() + chunk - 1) / chunk;
  c.app.exports.push_back({{"path", c.endpoint.path},
                           {"name", sheet.name},
                           {"time", c.app.now_ms()},
                           {"format", format},
                           {"bytes", file->size()},
                           {"chunks", chunks},
                           {"sha256", file->sha256_hex()},
                           {"user", c.user.username}});
  app::log_line(c.endpoint.path + " export of " + std::to_string(file->size()) + " bytes in " +
                std::to_string(chunks) + " chunks");
  return o;
}

int quantity_scale(const CallContext& c) { return c.app.data->document().value("quantity_scale", 3); }

}  // namespace

Outcome send_rows_export(CallContext& c, const Endpoint& table, RowCursor& cursor,
                         const std::string& format) {
  // The rows stay in a local until send_sheet returns, since the sheet is built from what this
  // pointer refers to.
  const auto rows = cursor_rows(table.row, cursor, quantity_scale(c));
  return send_sheet(c, format, ExportSheet{table.method, field_headers(table.row), *rows});
}

Outcome send_export(CallContext& c, const std::string& format, const json& table) {
  ExportGrid grid;
  std::string error;
  // A table that does not fit the grid is refused here with the grid's own message, before a file
  // is written.
  if (!make_grid(table, quantity_scale(c), grid, error))
    return Outcome::error(tavix::ErrorCode::handler, error);
  const auto rows = grid_rows(grid);
  return send_sheet(c, format, ExportSheet{grid.name, grid.headers, *rows});
}

std::string sha256_hex(const Bytes& bytes) {
  // The length goes along with the pointer, so a zero byte does not end the input.
  const auth::Digest digest = auth::sha256({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  return auth::hex(digest.data(), digest.size());
}

}  // namespace peer::service
