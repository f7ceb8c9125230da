#pragma once

#include "diagnostics.h"
#include "ir.h"

namespace servicec {

// Lays out every record and type by the physical layout rules and checks the sizes, alignments and
// offsets that the description states. Returns false (after reporting) on any failure.
[[nodiscard]] bool lay_out(Service& service, Diagnostics& diagnostics);

// alignUp of the layout rules; `alignment` is a power of two.
std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment);

}  // namespace servicec
