#pragma once

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "areas/articles/handlers.h"
#include "areas/customers/handlers.h"
#include "areas/machines/handlers.h"
#include "areas/suppliers/handlers.h"
#include "flatweave/message.h"
#include "service/infrastructure.h"
#include "service/lookups.h"
#include "test_catalog.h"

// The lookup and registry handlers over the demo data and the real service, answering as the wire would.
namespace peer::service::lookup_tests {

using nlohmann::json;

inline json some(json v) { return {{"variant", "Some"}, {"value", std::move(v)}}; }
inline json none() { return {{"variant", "None"}}; }
inline json kind(const char* name) { return {{"variant", name}}; }

inline const Catalog& service_catalog() {
  static const auto catalog = load_catalog_folder(std::string(PEER_SOURCE_DIR) + "/generated");
  return *catalog;
}

// FNV-1a over a table's values, each with its type, row after row.
inline void digest_bytes(std::uint64_t& hash, const void* data, std::size_t size) {
  const auto* byte = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ byte[i]) * 1099511628211ULL;
}
inline void digest_step(sqlite3_context* c, int count, sqlite3_value** values) {
  auto* hash = static_cast<std::uint64_t*>(sqlite3_aggregate_context(c, sizeof(std::uint64_t)));
  if (hash == nullptr) return;
  if (*hash == 0) *hash = 14695981039346656037ULL;
  for (int i = 0; i < count; ++i) {
    const int type = sqlite3_value_type(values[i]);
    digest_bytes(*hash, &type, sizeof type);
    if (type == SQLITE_INTEGER) {
      const sqlite3_int64 v = sqlite3_value_int64(values[i]);
      digest_bytes(*hash, &v, sizeof v);
    } else if (type == SQLITE_FLOAT) {
      const double v = sqlite3_value_double(values[i]);
      digest_bytes(*hash, &v, sizeof v);
    } else if (type != SQLITE_NULL) {
      const void* bytes = type == SQLITE_BLOB ? sqlite3_value_blob(values[i]) : sqlite3_value_text(values[i]);
      const int size = sqlite3_value_bytes(values[i]);
      digest_bytes(*hash, &size, sizeof size);
      digest_bytes(*hash, bytes, static_cast<std::size_t>(size));
    }
  }
}
inline void digest_final(sqlite3_context* c) {
  const auto* hash = static_cast<const std::uint64_t*>(sqlite3_aggregate_context(c, 0));
  sqlite3_result_int64(c, hash == nullptr ? 0 : static_cast<sqlite3_int64>(*hash));
}

class Lookups : public ::testing::Test {
 protected:
  Lookups() {
    ::peer::testing::load_demo(context);
    add_infrastructure_handlers(handlers);
    add_lookup_handlers(handlers);
    areas::add_articles_handlers(handlers, context);
    areas::add_suppliers_handlers(handlers, context);
    areas::add_customers_handlers(handlers, context);
    areas::add_machines_handlers(handlers);  // the plants lookup
    user = *store::users::find(*context.db, ::peer::testing::kAdminUser);
    events = context.events.subscribe([this](const json& e) { published.push_back(e); });
  }

  Outcome run(const std::string& path, const std::vector<json>& arguments) {
    const Endpoint* endpoint = service_catalog().find(path);
    if (endpoint == nullptr) throw std::runtime_error("no endpoint " + path);
    CallContext c{*endpoint, arguments, user, context, flatweave::kDefaultMaximumMessageBytes};
    return handlers.dispatch(c);
  }

  // A call's result decoded from its bytes, so every answer is checked against its record.
  json call(const std::string& path, const std::vector<json>& arguments = {}) {
    const Outcome o = run(path, arguments);
    if (o.type != Outcome::Type::value) throw std::runtime_error(path + " failed: " + o.message);
    const auto r = flatweave::read_message(o.body, service_catalog().find(path)->result);
    if (!r.ok) throw std::runtime_error(path + " answered an unreadable body: " + r.error.message);
    return r.value;
  }

  // Every row of a table stream: the first page and the later items, those of a query made as a
  // client's credit would ask for them.
  json table(const std::string& path, const std::vector<json>& arguments) {
    Outcome o = run(path, arguments);
    if (o.type != Outcome::Type::stream) throw std::runtime_error(path + " failed: " + o.message);
    const Endpoint& e = *service_catalog().find(path);
    const auto page = flatweave::read_message(o.body, e.result);
    if (!page.ok) throw std::runtime_error(page.error.message);
    json rows = page.value.at("rows");
    const auto add = [&](const Bytes& item) {
      for (const json& row : flatweave::read_message(item, e.item).value) rows.push_back(row);
    };
    for (const auto& item : o.items) add(item);
    while (o.produce) {
      const auto item = o.produce();
      if (!item) break;
      add(*item);
    }
    EXPECT_EQ(page.value.at("total"), rows.size());
    return rows;
  }

  std::string refusal(const std::string& path, const std::vector<json>& arguments) {
    const Outcome o = run(path, arguments);
    EXPECT_EQ(o.type, Outcome::Type::error) << path;
    EXPECT_EQ(o.code, tavix::ErrorCode::handler) << path;
    return o.message;
  }

  // Everything a refused call must leave as it was: the data set and, per table of the store, its row
  // count and a digest of every value in storage order. The demo's ledger holds hundreds of thousands of
  // rows, whose text would cost each look seconds.
  json contents() {
    SQLite::Database& db = context.db->sql();
    sqlite3_create_function_v2(db.getHandle(), "row_digest", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               nullptr, &digest_step, &digest_final, nullptr);
    json store = json::object();
    SQLite::Statement tables(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
    while (tables.executeStep()) {
      const std::string name = tables.getColumn(0).getString();
      SQLite::Statement columns(db, "SELECT name FROM pragma_table_info(?)");
      columns.bind(1, name);
      std::string row;
      while (columns.executeStep())
        row.append(row.empty() ? "\"" : ", \"").append(columns.getColumn(0).getString()).append("\"");
      SQLite::Statement rows(db, "SELECT count(*), row_digest(" + row + ") FROM \"" + name + "\"");
      rows.executeStep();
      store[name] = {rows.getColumn(0).getInt64(), rows.getColumn(1).getInt64()};
    }
    return {{"data", context.data->document()}, {"store", store}};
  }

  app::Context context;
  Handlers handlers;
  app::User user;
  std::uint64_t events = 0;
  std::vector<json> published;
};

}  // namespace peer::service::lookup_tests
