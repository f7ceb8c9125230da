#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// UTF-8 and UTF-16 helpers of the message format: strict validation and the pool's code units.
namespace peer::flatweave {

// Strict UTF-8 check (RFC 3629); returns the position of the first bad sequence or -1.
std::int64_t find_invalid_utf8(std::span<const std::uint8_t> bytes);
// The number of UTF-16 code units of valid UTF-8 text.
std::uint64_t utf16_length(std::string_view utf8);
// Both at once: the UTF-16 code units of the text, or -1 when it is not valid UTF-8. ASCII text (the
// usual case) is counted eight bytes at a time.
std::int64_t checked_utf16_length(std::string_view utf8);
// The UTF-16 code units of valid UTF-8 bytes.
std::u16string to_utf16(std::span<const std::uint8_t> bytes);
// Appends the UTF-8 form of code units [from, to) of valid UTF-16 text.
void append_utf8(std::string& out, const std::u16string& units, std::uint64_t from, std::uint64_t to);

}  // namespace peer::flatweave
