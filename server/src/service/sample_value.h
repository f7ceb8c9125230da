#pragma once

#include <nlohmann/json.hpp>

#include "flatweave/layout.h"

namespace peer::service {

// A deterministic value of any layout that reaches every member: texts with non-ASCII characters,
// two-element sequences, the last variant of every enum. Used for the cross-language vectors.
[[nodiscard]] nlohmann::json sample_value(const flatweave::Layout* layout);

}  // namespace peer::service
