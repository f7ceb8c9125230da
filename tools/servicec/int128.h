#pragma once

// Discriminants are 128-bit two's-complement values; the compiler extension keeps -Wpedantic quiet.
namespace servicec {
__extension__ typedef __int128 int128;
__extension__ typedef unsigned __int128 uint128;
}  // namespace servicec
