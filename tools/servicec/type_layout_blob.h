#pragma once

#include <cstdint>
#include <vector>

#include "ir.h"

namespace servicec {

// The TypeLayout blob of one root type, little-endian, as the server's generator writes it: the
// definitions reachable from the root sorted by the bytes of their names, every reachable concrete
// instance in expression order, relative references with the little-endian marker 65. Requires a
// laid-out service.
std::vector<std::uint8_t> type_layout_blob(const Type& root);

}  // namespace servicec
