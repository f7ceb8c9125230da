#pragma once

#include <optional>
#include <string>

#include "service/dispatch.h"
#include "service/sql_table.h"

// What the articles area's handlers share: the permissions of its endpoints, and lists served from the
// store behind them.
namespace peer::areas::articles {

// The permission of an articles endpoint: its flag, named in the refusal.
[[nodiscard]] service::Permission needs(const std::string& flag);

// Refuses a call's arguments before its rows are read (nullopt: the call goes on).
using ListCheck = service::TableCheck;

// A list and its export from the store, each behind its permission, with `check` before either query.
void add_list(service::Handlers& handlers, app::Context& app, const std::string& path, service::SqlTable spec,
              const std::string& flag, const std::string& export_flag, ListCheck check = nullptr);

}  // namespace peer::areas::articles
