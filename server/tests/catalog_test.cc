/*
 * Checks that the service and type tables load into a consistent catalog. One test loads small
 * test tables and looks at the resulting endpoints and layouts; the parameterized cases spoil one
 * detail of those tables and expect CatalogError. The last test loads the generated tables when
 * they exist, then sends a sample value of each codec through the writer and the reader.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "flatweave/message.h"
#include "service/sample_value.h"
#include "test_catalog.h"

namespace peer::testing {
namespace {

using nlohmann::json;

TEST(Catalog, LoadsEndpointsAndLaysOutRecords) {
  const auto c = make_test_catalog();
  ASSERT_EQ(c->endpoints.size(), test_service_json()["endpoints"].size());
  EXPECT_EQ(c->endpoints[1].path, "general::get_session_info");
  EXPECT_EQ(c->types.at("SessionInfo")->size, 72u);
  EXPECT_EQ(c->types.at("GenericTableColumn")->size, 88u);
  const service::Endpoint* table = c->find("test_rows::get_rows");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->result->kind, flatweave::Kind::pooled_root);
  EXPECT_EQ(table->row, c->types.at("TestRow"));
  EXPECT_EQ(c->find("table_exports::export_table")->item->kind, flatweave::Kind::slice_ref);
  EXPECT_EQ(c->find("test_users::update_password")->argument_names,
            (std::vector<std::string>{"id", "password"}));
}

struct Broken {
  const char* name;
  // Spoils the tables in place. Each case gets its own copies, so an edit cannot leak into the
  // next one.
  std::function<void(json& service, json& types)> edit;
};

class CatalogRefuses : public ::testing::TestWithParam<Broken> {};

TEST_P(CatalogRefuses, TablesThatDisagree) {
  json service = test_service_json();
  json types = test_types_json();
  // Runs outside EXPECT_THROW, so an edit that itself throws fails the test instead of passing for
  // a refusal.
  GetParam().edit(service, types);
  EXPECT_THROW((void)service::load_catalog(service, types), service::CatalogError);
}

// Returns a reference into types, so that what a case assigns lands in the table being loaded. A
// missing name throws, which stops a renamed record from turning a case into an edit of nothing.
json& record(json& types, const char* name) {
  for (json& r : types["records"]) {
    if (r["name"] == name) return r;
  }
  throw std::runtime_error("no record");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogRefuses,
    ::testing::Values(
        Broken{"size", [](json&, json& types) { record(types, "SessionInfo")["size"] = 80; }},
        Broken{"offset", [](json&, json& types) { record(types, "IdLabelRow")["fields"][1]["offset"] = 4; }},
        Broken{"unknown_record",
               [](json& s, json&) { s["endpoints"][1]["result"]["type"]["name"] = "Nope"; }},
        Broken{"inline_recursion",
               [](json&, json& types) {
                 // Puts a TestRow inside TestRow by value, which has no finite size.
                 record(types, "TestRow")["fields"].push_back(
                     {{"name", "self"}, {"type", {{"kind", "record"}, {"name", "TestRow"}}}});
                 // Without this, the stated size could be what disagrees, and the case would no
                 // longer test the recursion.
                 record(types, "TestRow").erase("size");
               }},
        Broken{
            "repeated_signature",
            [](json& s, json&) { s["endpoints"][2]["signatureHash"] = s["endpoints"][1]["signatureHash"]; }},
        Broken{"table_without_pooled_root",
               [](json& s, json&) {
                 // The endpoint stays a table, but its initial value becomes a plain record where
                 // a pooled root is needed.
                 s["endpoints"][4]["initial"]["type"] = {{"kind", "record"}, {"name", "TestPage"}};
               }},
        Broken{"missing_field", [](json& s, json&) { s.erase("fingerprint"); }}),
    [](const auto& p) { return std::string(p.param.name); });

// The compiler's real tables, once they are in the tree, load and describe the whole service.
TEST(Catalog, LoadsTheGeneratedTables) {
  const std::string folder = std::string(PEER_SOURCE_DIR) + "/generated";
  if (!std::filesystem::exists(folder + "/service.json")) GTEST_SKIP() << "no generated tables yet";
  const auto c = service::load_catalog_folder(folder);
  EXPECT_EQ(c->endpoints.size(), 237u);
  // Endpoints are looked up by index here, so these lines pin the order of the table as well as
  // its contents.
  EXPECT_EQ(c->endpoints[58].path, "general::get_session_info");
  EXPECT_EQ(c->endpoints[48].path, "events::invalidations");
  EXPECT_EQ(c->endpoints[236].path, "utils_fileserver::login");
  EXPECT_EQ(c->types.at("SessionInfo")->size, 72u);
  EXPECT_EQ(c->types.at("InvalidationEvent")->size, 32u);
  // Every codec's sample value writes and reads back unchanged (the cross-language vectors start here).
  EXPECT_EQ(c->codecs.size(), 157u);
  for (const auto& [name, layout] : c->codecs) {
    const json value = service::sample_value(layout);
    const auto read = flatweave::read_message(flatweave::write_message(layout, value), layout);
    // Stops at the first codec that fails to read back, since the value compared next counts just
    // after a successful read.
    ASSERT_TRUE(read.ok) << name << ": " << read.error.message;
    EXPECT_EQ(read.value, value) << name;
  }
}

}  // namespace
}  // namespace peer::testing
