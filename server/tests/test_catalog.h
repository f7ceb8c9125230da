#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/context.h"
#include "service/catalog.h"

// A small service in the compiler's table format: the infrastructure endpoints plus one table stream.
namespace peer::testing {

nlohmann::json test_service_json();
nlohmann::json test_types_json();
std::unique_ptr<service::Catalog> make_test_catalog();
// Index of an endpoint in the test service, so tests can address its route (index + 1).
std::size_t endpoint_index(const service::Catalog& catalog, const std::string& path);

// The demo data set of the source tree.
std::unique_ptr<app::DataSet> load_demo_data();
// The demo data set and an in-memory store seeded from it, as a peer without --db starts.
void load_demo(app::Context& context);
// Credentials of the demo data that tests log in with.
inline constexpr const char* kAdminUser = "admin";
inline constexpr const char* kAdminPassword = "vantrel-admin";
// Leaves the user only `flags` in the store, as user management does while the user's session goes on
// with the flags of its login.
void set_stored_flags(app::Context& context, std::uint32_t user_id, const std::vector<std::string>& flags);

}  // namespace peer::testing
