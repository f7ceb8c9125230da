#pragma once

#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flatweave/layout.h"

namespace peer::tavix {

// Reads and validates every argument of a request body; on failure says what was wrong.
[[nodiscard]] bool read_arguments(std::span<const std::uint8_t> body,
                                  const std::vector<const flatweave::Layout*>& layouts,
                                  std::vector<nlohmann::json>& values, std::string& error);

}  // namespace peer::tavix
