#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "flatweave/layout.h"
#include "service/table_view.h"

// Reading the fields of table rows by their layout: kinds, and values through plain cells where the
// source offers them, else through JSON.
namespace peer::service {

// Sums and keys beyond 64 bits: GCC and clang both offer 128-bit integers.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 Uint128;

[[nodiscard]] const flatweave::Layout* unpadded(const flatweave::Layout* l);
[[nodiscard]] bool is_text(const flatweave::Layout* l);
[[nodiscard]] bool is_integer(const flatweave::Layout* l);  // split integers included
[[nodiscard]] bool is_real(const flatweave::Layout* l);
[[nodiscard]] bool is_boolean(const flatweave::Layout* l);

// An integer field's value; split integers are {upper, lower} words of a signed or unsigned 64-bit value.
[[nodiscard]] Int128 integer_of(const flatweave::Layout* l, const json& v);

[[nodiscard]] Int128 integer_at(const TableView& view, const flatweave::Layout* row,
                                const flatweave::Field* f, std::uint64_t i);
[[nodiscard]] double real_at(const TableView& view, const flatweave::Layout* row, const flatweave::Field* f,
                             std::uint64_t i);
[[nodiscard]] std::string text_at(const TableView& view, const flatweave::Layout* row,
                                  const flatweave::Field* f, std::uint64_t i);

[[nodiscard]] std::string decimal(Int128 v);

// The value of an optional argument (null for None), or the argument itself when it is not an optional.
[[nodiscard]] const json* present_value(const json& argument);

}  // namespace peer::service
