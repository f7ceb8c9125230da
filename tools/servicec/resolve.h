#pragma once

#include <optional>
#include <vector>

#include "ast.h"
#include "diagnostics.h"
#include "ir.h"

namespace servicec {

// Resolves names across all files and builds the service: records with their field types, modules
// sorted by name, endpoints in manifest order with their stream message types. Returns nothing when
// any error was found.
std::optional<Service> resolve(const std::vector<ast::File>& files, Diagnostics& diagnostics);

}  // namespace servicec
