#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

// The registries at scale, for benchmarks: the data set's "registry_scale" section
// {"customers": N, "suppliers": M} fills both registries up to N customers and M suppliers. Each added
// record copies one of the data set's (in turn), under the next id, with that id after its name, the
// next code and a VAT number of its own with a valid check digit; an added customer also takes its
// model's sites and agents, an added supplier its payment methods. Nothing is added without the section.
namespace peer::store {

// Throws StoreError for a malformed section, or one that asks for records while the data set has none.
void seed_registry_scale(SQLite::Database& db, const nlohmann::json& document);

// An Italian VAT number ("IT" and eleven digits): `body` (at most ten digits, zero-padded) and its
// check digit.
std::string italian_vat_number(std::uint64_t body);

}  // namespace peer::store
