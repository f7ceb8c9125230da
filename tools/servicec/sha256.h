#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace servicec {

std::array<std::uint8_t, 32> sha256(std::string_view data);
// Lower-case hexadecimal of the digest, 64 digits.
std::string sha256_hex(std::string_view data);

}  // namespace servicec
