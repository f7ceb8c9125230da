#pragma once

#include <nlohmann/json.hpp>

#include "store/customers.h"

// The customer record of the wire (`CustomerForm` and its sequence of `CustomerSubcategoryDiscount`, in
// the peer's JSON form) and the store's customer.
namespace peer::areas::customers {

// Throws nlohmann::json::exception for values that are not such records.
[[nodiscard]] store::Customer customer_of(const nlohmann::json& record, const nlohmann::json& discounts);
// `CustomerFormData`: the record and its subcategory discounts.
[[nodiscard]] nlohmann::json record_of(const store::Customer& customer);

}  // namespace peer::areas::customers
