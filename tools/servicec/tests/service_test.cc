/*
 * Holds the compiled form of the description under `service/` to hand-written numbers: where each
 * module's endpoints start, how they divide by kind, the totals of the whole catalogue, and the
 * sizes and field offsets of chosen records. The tests share one compilation, made on first use
 * and only read afterwards, so they can run in any order. Adding, removing or moving an endpoint
 * in the description therefore means updating the rows and totals here too.
 */
#include <gtest/gtest.h>

#include <map>

#include "test_support.h"

namespace servicec {
namespace {

// The committed description of the service.
const Compilation& service() {
  // The initialiser runs once, so diagnostics are reported as failures of whichever test calls
  // first. ADD_FAILURE does not stop that test, and the result is kept even after errors.
  static const Compilation result = [] {
    Diagnostics d;
    const auto sources = read_sources(std::string(SERVICEC_REPO_ROOT) + "/service", "service", d);
    auto c = compile(sources, "service", d, /*emit=*/false);
    for (const auto& e : d.all()) ADD_FAILURE() << e.text();
    return c;
  }();
  return result;
}

// Expected figures for one module. `first` indexes the service-wide endpoint list, and the four
// kind counts add up to `count`: articoli_main_page has 6 + 5 + 5 + 0 = 16.
struct ModuleRow {
  const char* name;
  std::size_t first;
  std::size_t count;
  std::size_t calls;
  std::size_t tables;
  std::size_t exports;
  std::size_t events;
};

class ModuleTable : public ::testing::TestWithParam<ModuleRow> {};

TEST_P(ModuleTable, IndexRangeAndKinds) {
  const ModuleRow& row = GetParam();
  ASSERT_TRUE(service().service);
  const Service& s = *service().service;
  const Module* m = nullptr;
  for (const auto& candidate : s.modules) {
    if (candidate.name == row.name) m = &candidate;
  }
  // Fatal, because the pointer is dereferenced right below.
  ASSERT_NE(m, nullptr) << row.name;
  EXPECT_EQ(m->first, row.first);
  EXPECT_EQ(m->count, row.count);
  // Indexing the map creates a zero for a kind that never occurred, so a row can expect 0 without
  // a special case.
  std::map<EndpointKind, std::size_t> kinds;
  // at() throws if the module's range runs past the endpoint list, which fails the test instead of
  // reading beyond the end.
  for (std::size_t i = m->first; i < m->first + m->count; ++i) ++kinds[s.endpoints.at(i).kind];
  EXPECT_EQ(kinds[EndpointKind::call], row.calls);
  EXPECT_EQ(kinds[EndpointKind::table], row.tables);
  EXPECT_EQ(kinds[EndpointKind::export_stream], row.exports);
  EXPECT_EQ(kinds[EndpointKind::event], row.events);
}

// The rows form an unbroken chain: each `first` is the previous `first` plus `count`, as in 5 + 16
// = 21, and the last row ends at 236 + 1 = 237, the endpoint total checked below. One endpoint
// added to an early module shifts `first` in every later row. The names double as test name
// suffixes, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Manifest, ModuleTable,
    ::testing::Values(
        ModuleRow{"articoli_form", 0, 5, 3, 1, 1, 0}, ModuleRow{"articoli_main_page", 5, 16, 6, 5, 5, 0},
        ModuleRow{"articoli_rettifica", 21, 3, 3, 0, 0, 0}, ModuleRow{"articoli_select", 24, 9, 9, 0, 0, 0},
        ModuleRow{"clienti_form", 33, 8, 8, 0, 0, 0}, ModuleRow{"clienti_main_page", 41, 3, 1, 1, 1, 0},
        ModuleRow{"clienti_select", 44, 3, 3, 0, 0, 0},
        ModuleRow{"connessione_macchinari", 47, 1, 1, 0, 0, 0}, ModuleRow{"events", 48, 1, 0, 0, 0, 1},
        ModuleRow{"fornitori_form", 49, 3, 3, 0, 0, 0}, ModuleRow{"fornitori_main_page", 52, 3, 1, 1, 1, 0},
        ModuleRow{"fornitori_select", 55, 3, 3, 0, 0, 0}, ModuleRow{"general", 58, 8, 8, 0, 0, 0},
        ModuleRow{"gestione_utenti", 66, 8, 6, 1, 1, 0},
        ModuleRow{"machine_configuration", 74, 13, 13, 0, 0, 0},
        ModuleRow{"ordini_a_fornitore_carico", 87, 5, 5, 0, 0, 0},
        ModuleRow{"ordini_a_fornitore_form", 92, 4, 4, 0, 0, 0},
        ModuleRow{"ordini_a_fornitore_main_page", 96, 11, 1, 5, 5, 0},
        ModuleRow{"ordini_da_cliente_form", 107, 6, 6, 0, 0, 0},
        ModuleRow{"ordini_da_cliente_main_page", 113, 10, 2, 4, 4, 0},
        ModuleRow{"ordini_da_cliente_scarico", 123, 5, 5, 0, 0, 0},
        ModuleRow{"produzione_controllo_qualita", 128, 4, 4, 0, 0, 0},
        ModuleRow{"produzione_main_page", 132, 13, 5, 4, 4, 0},
        ModuleRow{"produzione_ordine_di_produzine", 145, 7, 7, 0, 0, 0},
        ModuleRow{"produzione_produzione_in_corso", 152, 4, 4, 0, 0, 0},
        ModuleRow{"runtime_agents", 156, 22, 17, 0, 0, 5},
        ModuleRow{"settings_anagrafiche", 178, 48, 28, 10, 10, 0},
        ModuleRow{"settings_main_page", 226, 3, 3, 0, 0, 0}, ModuleRow{"settings_user", 229, 3, 3, 0, 0, 0},
        ModuleRow{"statistiche_inventario", 232, 2, 0, 1, 1, 0},
        ModuleRow{"table_exports", 234, 1, 0, 0, 1, 0},
        ModuleRow{"utils_error_reporting", 235, 1, 1, 0, 0, 0},
        ModuleRow{"utils_fileserver", 236, 1, 1, 0, 0, 0}),
    [](const ::testing::TestParamInfo<ModuleRow>& p) { return std::string(p.param.name); });

TEST(Service, TotalsOfTheCatalogue) {
  ASSERT_TRUE(service().catalog);
  const Service& s = *service().service;
  EXPECT_EQ(s.modules.size(), 33u);
  EXPECT_EQ(s.endpoints.size(), 237u);
  // Counts calls that return nothing. The kind is tested first, so `result` is dereferenced for
  // calls only.
  std::size_t unit_results = 0;
  for (const auto& e : s.endpoints) {
    if (e.kind == EndpointKind::call && e.result->kind == Type::Kind::unit) ++unit_results;
  }
  EXPECT_EQ(unit_results, 75u);
  EXPECT_EQ(service().catalog->codecs.size(), 157u);
  // These three positions are the `first` values of the events, general and utils_fileserver rows,
  // which ties the indices to actual paths.
  EXPECT_EQ(s.endpoints.at(48).path, "events::invalidations");
  EXPECT_EQ(s.endpoints.at(58).path, "general::get_session_info");
  EXPECT_EQ(s.endpoints.at(236).path, "utils_fileserver::login");
}

// The pairing is checked in one direction: a table needs an export called name + "_export" in its
// own module, while an export without a table passes, as in table_exports.
TEST(Service, EveryTableStreamHasItsExportAndExportsEndWithTheFormat) {
  const Service& s = *service().service;
  for (const auto& m : s.modules) {
    for (std::size_t i = m.first; i < m.first + m.count; ++i) {
      const Endpoint& e = s.endpoints.at(i);
      if (e.kind == EndpointKind::table) {
        bool found = false;
        for (std::size_t j = m.first; j < m.first + m.count; ++j) {
          found = found || (s.endpoints.at(j).kind == EndpointKind::export_stream &&
                            s.endpoints.at(j).name == e.name + "_export");
        }
        EXPECT_TRUE(found) << e.path;
      }
      // The general table export is exempt from the argument rule. For the others the two expected
      // keys differ, so an export with a single argument fails one of the two checks.
      if (e.kind == EndpointKind::export_stream && e.path != "table_exports::export_table") {
        EXPECT_EQ(e.arguments.front().type->key, "TableStreamOptions") << e.path;
        EXPECT_EQ(e.arguments.back().type->key, "TableExportFormat") << e.path;
      }
    }
  }
}

// Expected size and alignment of one record, in bytes. The size includes any padding at the end,
// so it is a multiple of the alignment.
struct RecordSize {
  const char* name;
  std::uint64_t size;
  std::uint64_t align;
};

class DomainRecords : public ::testing::TestWithParam<RecordSize> {};

TEST_P(DomainRecords, HaveTheSizesOfTheirDomain) {
  const auto& records = service().service->records;
  const auto it = records.find(GetParam().name);
  // Fatal, since the iterator is dereferenced next. A record that was renamed or dropped is
  // reported by name.
  ASSERT_NE(it, records.end()) << GetParam().name;
  EXPECT_EQ(it->second->size, GetParam().size);
  EXPECT_EQ(it->second->align, GetParam().align);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DomainRecords,
    ::testing::Values(RecordSize{"ArticleForm", 368, 8}, RecordSize{"ArticleListRow", 72, 8},
                      RecordSize{"ArticleMovementTableRow", 80, 8}, RecordSize{"InventoryReportPage", 24, 8},
                      RecordSize{"OperationResult", 96, 8}, RecordSize{"ArticleMovement", 152, 8},
                      RecordSize{"CostProvenance", 32, 8}, RecordSize{"InventoryOperationDetails", 168, 8},
                      RecordSize{"SupplierForm", 288, 8}, RecordSize{"CustomerFormData", 336, 8},
                      RecordSize{"SupplierPaymentMethod", 16, 4}, RecordSize{"InventoryMoment", 12, 4}),
    [](const ::testing::TestParamInfo<RecordSize>& p) { return std::string(p.param.name); });

// Pins the declaration order as well as the offsets: `total` sits at 0 and `rows` at 8, which
// leaves 16 of the record's 24 bytes for `rows`. The field count is asserted first because the
// fields are then indexed directly.
TEST(Service, InventoryReportPageDeclaresTotalFirst) {
  const Record& page = *service().service->records.at("InventoryReportPage");
  ASSERT_EQ(page.fields.size(), 2u);
  EXPECT_EQ(page.fields[0].name, "total");
  EXPECT_EQ(page.fields[0].offset, 0u);
  EXPECT_EQ(page.fields[1].name, "rows");
  EXPECT_EQ(page.fields[1].offset, 8u);
}

}  // namespace
}  // namespace servicec
