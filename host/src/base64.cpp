/*
 * Converts between bytes and Base64 text, three bytes to four characters at a time through a
 * 24-bit group. The decoder uses a reverse table computed at compile time from the encoder's
 * alphabet, so the two cannot drift apart.
 */
#include "base64.h"

#include <array>

namespace vantrel {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  // 0 is the digit of 'A', so invalid characters need -1.
  for (auto& value : table) value = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  return table;
}

constexpr auto kDecode = make_decode_table();

}  // namespace

std::string base64_encode(std::span<const unsigned char> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // Missing bytes count as zero: the single byte 0x01 gives digits 0 and 16, then padding,
    // "AQ==".
    const unsigned v = (unsigned{bytes[i]} << 16) | (left > 1 ? unsigned{bytes[i + 1]} << 8 : 0u) |
                       (left > 2 ? unsigned{bytes[i + 2]} : 0u);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[v & 63] : '=';
  }
  return out;
}

std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding counts only in the last group; an earlier '=' looks up as -1 and is refused.
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    // A lone '=' must come fourth, so "AA=A" is refused.
    if (pad == 1 && text[i + 2] == '=') return std::nullopt;
    unsigned v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const bool padding = k >= 4 - static_cast<std::size_t>(pad);
      const int digit = padding ? 0 : kDecode[static_cast<unsigned char>(text[i + k])];
      if (digit < 0) return std::nullopt;
      v = (v << 6) | static_cast<unsigned>(digit);
    }
    // Unused low bits are dropped unchecked: "AR==" decodes to 0x01 just like "AQ==".
    out.push_back(static_cast<unsigned char>(v >> 16));
    if (pad < 2) out.push_back(static_cast<unsigned char>(v >> 8));
    if (pad < 1) out.push_back(static_cast<unsigned char>(v));
  }
  return out;
}

}  // namespace vantrel
