#pragma once

#include <string_view>

#include "ast.h"
#include "diagnostics.h"

namespace servicec {

// Parses one description file. Errors go to `diagnostics` with their position; parsing of a file stops
// at its first syntax error, since everything after it would only add noise.
ast::File parse_file(const std::string& path, std::string_view text, Diagnostics& diagnostics);

}  // namespace servicec
