/*
 * Converts between UTF-8 and UTF-16, checks UTF-8 strictly and counts UTF-16 units. Text has to
 * pass find_invalid_utf8 before to_utf16 or utf16_length can be relied on, while
 * checked_utf16_length checks and counts in one call.
 */
#include "flatweave/utf8.h"

#include <cstring>

namespace peer::flatweave {

// Covers the units from "from" up to but not including "to" and appends to what out already holds.
// U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void append_utf8(std::string& out, const std::u16string& units, std::uint64_t from, std::uint64_t to) {
  for (std::uint64_t i = from; i < to; ++i) {
    std::uint32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < to) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(units[i + 1]) - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

// Continuation bytes are read unchecked, so the input must be validated first; a sequence cut off
// at the end would read past the span.
std::u16string to_utf16(std::span<const std::uint8_t> b) {
  std::u16string out;
  out.reserve(b.size());
  for (std::size_t i = 0; i < b.size();) {
    std::uint32_t c = b[i];
    std::size_t n = 1;
    if (c >= 0xF0) {
      c = ((c & 0x07) << 18) | ((b[i + 1] & 0x3Fu) << 12) | ((b[i + 2] & 0x3Fu) << 6) | (b[i + 3] & 0x3Fu);
      n = 4;
    } else if (c >= 0xE0) {
      c = ((c & 0x0F) << 12) | ((b[i + 1] & 0x3Fu) << 6) | (b[i + 2] & 0x3Fu);
      n = 3;
    } else if (c >= 0xC0) {
      c = ((c & 0x1F) << 6) | (b[i + 1] & 0x3Fu);
      n = 2;
    }
    if (c >= 0x10000) {
      // 0x1F600 leaves 0xF600, which splits into 0x3D and 0x200 and gives D83D DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += n;
  }
  return out;
}

// Returns the start of the bad sequence, not the offending byte inside it: 41 E0 80 80 gives 1,
// since E0 needs a second byte from A0 up.
std::int64_t find_invalid_utf8(std::span<const std::uint8_t> b) {
  const std::size_t size = b.size();
  auto cont = [&](std::size_t i) { return i < size && (b[i] & 0xC0) == 0x80; };
  auto in = [&](std::size_t i, std::uint8_t lo, std::uint8_t hi) {
    return i < size && b[i] >= lo && b[i] <= hi;
  };
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t c = b[i];
    std::size_t n = 0;
    if (c <= 0x7F) {
      n = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = cont(i + 1) ? 2 : 0;
    } else if (c == 0xE0) {
      n = in(i + 1, 0xA0, 0xBF) && cont(i + 2) ? 3 : 0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      n = cont(i + 1) && cont(i + 2) ? 3 : 0;
    } else if (c == 0xED) {
      n = in(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
    } else if (c == 0xF0) {
      n = in(i + 1, 0x90, 0xBF) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    } else if (c >= 0xF1 && c <= 0xF3) {
      n = cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    } else if (c == 0xF4) {
      n = in(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    if (n == 0) return static_cast<std::int64_t>(i);
    i += n;
  }
  return -1;
}

std::uint64_t utf16_length(std::string_view utf8) {
  std::uint64_t n = 0;
  for (const char ch : utf8) {
    const auto c = static_cast<std::uint8_t>(ch);
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// Gives -1 for invalid text and 0 for empty text. For "héllo", 6 bytes, the ASCII loops stop at i
// = 1, the rest counts 4 units and the result is 5.
std::int64_t checked_utf16_length(std::string_view utf8) {
  const char* p = utf8.data();
  const std::size_t size = utf8.size();
  std::size_t i = 0;
  // Skips ASCII eight bytes at a time; the mask picks the top bit of each byte, so byte order does
  // not matter. On a hit i stays at the word's start and the next loop finds the exact byte.
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  for (; i < size && static_cast<std::uint8_t>(p[i]) < 0x80; ++i) {
  }
  if (i == size) return static_cast<std::int64_t>(size);
  // Cutting here splits no sequence, as all bytes before i are ASCII and count one unit each.
  const std::string_view rest = utf8.substr(i);
  if (find_invalid_utf8({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()}) >= 0) return -1;
  return static_cast<std::int64_t>(i + utf16_length(rest));
}

}  // namespace peer::flatweave
