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

std::uint32_t order_of(const std::vector<json>& arguments) {
  if (arguments.empty() || !arguments[0].is_object()) return 0;
  return arguments[0].value("order_by", 0u);
}

}  // namespace

const Endpoint* exported_table(const app::Context& app, const Endpoint& e) {
  if (e.method.size() <= kExportSuffix.size() || !e.method.ends_with(kExportSuffix)) return nullptr;
  const Endpoint* table =
      app.catalog->find(e.module + "::" + e.method.substr(0, e.method.size() - kExportSuffix.size()));
  return table != nullptr && table->row != nullptr ? table : nullptr;
}

std::shared_ptr<const TableSource> table_source(const app::Context& app, const Endpoint& table) {
  if (const auto it = app.generated_tables.find(table.path); it != app.generated_tables.end()) {
    return generated_rows(table.row, it->second.rows, it->second.seed);
  }
  const json* rows = app.data->response_for(table.path);
  if (rows == nullptr || !rows->is_array()) return nullptr;
  return json_rows(*rows);
}

namespace {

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

namespace {

// A view over a source of this many rows or more is filtered and sorted on the worker pool.
constexpr std::uint64_t kBackgroundRows = 10'000;

// What view_of needs, taken from the peer's state on the connection's thread, so that the view itself
// can be made anywhere.
struct ViewRecipe {
  const Endpoint* table = nullptr;
  std::shared_ptr<const TableSource> source;
  std::vector<json> filters;
  std::uint32_t order = 0;
  TableRules rules;

  [[nodiscard]] std::shared_ptr<const TableView> make() const {
    return make_view(*table, source, filters, order, rules);
  }
};

std::optional<ViewRecipe> recipe_of(const app::Context& app, const Endpoint& table,
                                    const std::vector<json>& arguments, std::size_t filter_count) {
  std::shared_ptr<const TableSource> source = table_source(app, table);
  if (!source) return std::nullopt;
  ViewRecipe recipe{&table, std::move(source), {}, order_of(arguments), table_rules(*app.data, table.path)};
  for (std::size_t i = 1; i < arguments.size() && recipe.filters.size() < filter_count; ++i)
    recipe.filters.push_back(arguments[i]);
  return recipe;
}

Finish failed(tavix::ErrorCode code, std::string message) {
  return [code, message = std::move(message)] { return Outcome::error(code, message); };
}

}  // namespace

std::shared_ptr<const TableView> view_of(const app::Context& app, const Endpoint& table,
                                         const std::vector<json>& arguments, std::size_t filter_count) {
  const auto recipe = recipe_of(app, table, arguments, filter_count);
  return recipe ? recipe->make() : nullptr;
}

std::unique_ptr<RowCursor> database_cursor(const app::Context& app, const Endpoint& table,
                                           const std::vector<json>& arguments, std::size_t filter_count,
                                           bool ordered = true) {
  const auto it = app.generated_tables.find(table.path);
  if (it == app.generated_tables.end() || !it->second.database) return nullptr;
  const std::shared_ptr<SQLite::Database>& db = it->second.database;
  return sql_cursor(*db, generated_spec(table, table_rules(*app.data, table.path)), table, arguments,
                    filter_count, db, ordered);
}

json totals_of(const app::Context& app, const Endpoint& table, const std::vector<json>& arguments) {
  const auto totals = app.table_totals.find(table.path);
  if (totals != app.table_totals.end() && app.generated_tables.count(table.path) == 0)
    return totals->second(arguments);
  if (auto cursor = database_cursor(app, table, arguments, arguments.size(), false))
    return cursor_totals(table.row, *cursor);
  const auto view = view_of(app, table, arguments, arguments.size());
  if (!view) throw ViewError{table.path + " has no rows"};
  return view_totals(table, *view);
}

std::optional<Outcome> serve_table(CallContext& c) {
  try {
    if (auto cursor = database_cursor(c.app, c.endpoint, c.arguments, c.arguments.size()))
      return Outcome::table(c.endpoint, std::move(cursor), c.maximum_message_bytes);
    auto recipe = recipe_of(c.app, c.endpoint, c.arguments, c.arguments.size());
    if (!recipe) return std::nullopt;
    if (recipe->source->size() < kBackgroundRows)
      return Outcome::table(c.endpoint, recipe->make(), c.maximum_message_bytes);
    // Filtering and sorting many rows would hold up every other client.
    return Outcome::background([recipe = std::move(*recipe), limit = c.maximum_message_bytes]() -> Finish {
      try {
        auto outcome = std::make_shared<Outcome>(Outcome::table(*recipe.table, recipe.make(), limit));
        return [outcome] { return std::move(*outcome); };
      } catch (const ViewError& e) {
        return failed(tavix::ErrorCode::handler, e.message);
      }
    });
  } catch (const ViewError& e) {
    return Outcome::error(tavix::ErrorCode::handler, e.message);
  }
}

std::optional<Outcome> serve_table_export(CallContext& c) {
  const Endpoint* table = exported_table(c.app, c.endpoint);
  if (table == nullptr || c.arguments.empty()) return std::nullopt;
  const std::string format = c.arguments.back().value("variant", std::string());
  // The last argument is the format; the ones between are the table's filters.
  const std::size_t filters = c.arguments.size() - 2;
  if (const auto it = c.app.generated_tables.find(table->path);
      it != c.app.generated_tables.end() && it->second.database) {
    // Counted and read on the worker pool; the table's database is its own connection.
    return send_rows_export(
        c, *table, format,
        [db = it->second.database,
         spec =
             std::make_shared<const SqlTable>(generated_spec(*table, table_rules(*c.app.data, table->path))),
         table, arguments = c.arguments, filters] {
          return std::shared_ptr<RowCursor>(sql_cursor(*db, *spec, *table, arguments, filters, db));
        });
  }
  auto recipe = recipe_of(c.app, *table, c.arguments, filters);
  if (!recipe) return std::nullopt;
  // The view is made on the worker pool with the file.
  return send_rows_export(c, *table, format, [recipe = std::move(*recipe)] {
    return std::shared_ptr<RowCursor>(view_cursor(recipe.table->row, recipe.make()));
  });
}

namespace {

// Makes the file on the worker pool (with its name), then sends it in chunks read as credit reaches
// them and records it on the connection's thread.
using WriteFile = std::function<std::shared_ptr<const ExportFile>(std::string& name, std::string& error)>;

Outcome send_file(CallContext& c, const std::string& format, WriteFile write) {
  app::Context& app = c.app;
  const Endpoint& endpoint = c.endpoint;
  return Outcome::background([&app, &endpoint, format, write = std::move(write), user = c.user.username,
                              limit = c.maximum_message_bytes]() -> Finish {
    std::string name;
    std::string error;
    std::shared_ptr<const ExportFile> file;
    try {
      file = write(name, error);
    } catch (const ViewError& e) {
      return failed(tavix::ErrorCode::handler, e.message);
    }
    if (!file) return failed(tavix::ErrorCode::handler, error);
    return [&app, &endpoint, format, user, limit, name, file, sha256 = file->sha256_hex()] {
      Outcome o = Outcome::file_reader(
          endpoint, file->size(), [file](std::uint64_t at, std::size_t n) { return file->read(at, n); },
          limit);
      if (o.type == Outcome::Type::error) return o;
      const std::size_t chunk = export_chunk_bytes(file->size(), limit);
      const std::uint64_t chunks = (file->size() + chunk - 1) / chunk;
      app.exports.push_back({{"path", endpoint.path},
                             {"name", name},
                             {"time", app.now_ms()},
                             {"format", format},
                             {"bytes", file->size()},
                             {"chunks", chunks},
                             {"sha256", sha256},
                             {"user", user}});
      app::log_line(endpoint.path + " export of " + std::to_string(file->size()) + " bytes in " +
                    std::to_string(chunks) + " chunks");
      return o;
    };
  });
}

// A long call's outcome made here and now, for callers that cannot let go of what its work reads.
Outcome at_once(Outcome outcome) {
  if (outcome.type != Outcome::Type::background) return outcome;
  return outcome.work()();
}

int quantity_scale(const CallContext& c) { return c.app.data->document().value("quantity_scale", 3); }

}  // namespace

Outcome send_rows_export(CallContext& c, const Endpoint& table, const std::string& format,
                         std::function<std::shared_ptr<RowCursor>()> rows) {
  return send_file(c, format,
                   [&table, format, rows = std::move(rows), scale = quantity_scale(c)](std::string& name,
                                                                                       std::string& error) {
                     const std::shared_ptr<RowCursor> cursor = rows();
                     const auto cells = cursor_rows(table.row, *cursor, scale);
                     name = table.method;
                     return write_export(format, ExportSheet{name, field_headers(table.row), *cells}, error);
                   });
}

Outcome send_rows_export(CallContext& c, const Endpoint& table, std::unique_ptr<RowCursor> cursor,
                         const std::string& format) {
  std::shared_ptr<RowCursor> shared = std::move(cursor);
  return send_rows_export(c, table, format, [shared] { return shared; });
}

Outcome send_rows_export(CallContext& c, const Endpoint& table, RowCursor& cursor,
                         const std::string& format) {
  // The caller keeps the cursor: the file is written before this returns.
  return at_once(send_rows_export(
      c, table, format, [&cursor] { return std::shared_ptr<RowCursor>(&cursor, [](RowCursor*) {}); }));
}

Outcome send_export(CallContext& c, const std::string& format, const json& table) {
  return send_file(c, format,
                   [table, format, scale = quantity_scale(c)](
                       std::string& name, std::string& error) -> std::shared_ptr<const ExportFile> {
                     ExportGrid grid;
                     if (!make_grid(table, scale, grid, error)) return nullptr;
                     name = grid.name;
                     const auto rows = grid_rows(grid);
                     return write_export(format, ExportSheet{grid.name, grid.headers, *rows}, error);
                   });
}

std::string sha256_hex(const Bytes& bytes) {
  const auth::Digest digest = auth::sha256({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  return auth::hex(digest.data(), digest.size());
}

}  // namespace peer::service
