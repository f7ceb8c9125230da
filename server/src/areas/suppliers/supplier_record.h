#pragma once

#include <nlohmann/json.hpp>

#include "store/suppliers.h"

// The supplier record of the wire (`SupplierForm` in the peer's JSON form) and the store's supplier.
namespace peer::areas::suppliers {

// Throw nlohmann::json::exception for a value that is not such a record.
[[nodiscard]] store::Supplier supplier_of(const nlohmann::json& record);
[[nodiscard]] nlohmann::json record_of(const store::Supplier& supplier);

// A contact row, the same for suppliers and customers.
[[nodiscard]] store::Contact contact_of(const nlohmann::json& row);
[[nodiscard]] nlohmann::json record_of(const store::Contact& contact);

}  // namespace peer::areas::suppliers
