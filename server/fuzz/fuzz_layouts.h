#pragma once

#include <cstddef>
#include <cstdint>

// One fuzz input: a Tavix frame whose Request body is read as the argument list of one of a few
// service-like signatures, the same bytes read as single messages, as an authentication message and as an
// upload's multipart body. Aborts when a message that validated does not survive a write and a second read
// unchanged, or when a part read from an upload lies outside it.
namespace peer::fuzz {

void fuzz_one(const std::uint8_t* data, std::size_t size);

}  // namespace peer::fuzz
