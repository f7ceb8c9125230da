/*
 * Turns a flatweave message into a JSON tree by walking the root layout over the bytes, checking
 * as it goes. A Walker serves one message: run checks the outer limits, walk dispatches on the
 * layout kind, and claim admits the block behind each reference. They share the frontier, the end
 * of the bytes claimed so far; blocks must appear in the order in which the walk meets their
 * references, so they cannot overlap. The first failure makes false travel back up to
 * read_message, which drops the partial value.
 */
#include <cstring>
#include <limits>

#include "flatweave/message.h"

namespace peer::flatweave {

namespace {

constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;
__extension__ using Unsigned128 = unsigned __int128;

// memcpy avoids an unaligned access: targets are aligned relative to the start of the message, not
// to a machine address.
template <class T>
T load(const std::uint8_t* p) {
  T v{};
  std::memcpy(&v, p, sizeof(T));  // the host is little-endian, as every message of this service
  return v;
}

std::string u128_text(Unsigned128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v != 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

// Appends the UTF-8 form of UTF-16 code units (the pool is valid, so every pair is whole).
void append_utf8(std::string& out, const std::u16string& units, std::uint64_t from, std::uint64_t to) {
  for (std::uint64_t i = from; i < to; ++i) {
    std::uint32_t c = units[i];
    // A high surrogate and the unit after it join into one code point: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600. The i + 1 < to test keeps the lookup inside the range.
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

// Needs input that find_invalid_utf8 has accepted, because continuation bytes are read without a
// bounds test. Reserving one unit per byte is enough: sequences of 1, 2 and 3 bytes give one unit,
// 4 bytes give two.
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

// Holds the state of one pass. Before walk is called at position p, the layout's whole size from p
// on has been claimed, by run for the root and by claim for a target; this is why scalar,
// enumeration and pooled_str load bytes without a bounds check.
class Walker {
 public:
  Walker(std::span<const std::uint8_t> bytes, const ReadOptions& options)
      : bytes_(bytes), options_(options) {}

  bool run(const Layout* root, json& out) {
    if (bytes_.size() > options_.maximum_message_bytes) {
      return fail("OUT_OF_RANGE", "message exceeds maximumMessageBytes", -1);
    }
    if (bytes_.size() < root->size) return fail("TRUNCATED", "message is smaller than the root", -1);
    frontier_ = root->size;
    if (!walk(root, 0, 0, out)) return false;
    if (!options_.allow_trailing_bytes && frontier_ != bytes_.size()) {
      return fail("TRAILING_BYTES", "NoTable message has unreferenced trailing bytes",
                  static_cast<std::int64_t>(frontier_));
    }
    return true;
  }

  std::uint64_t frontier() const { return frontier_; }
  ReadError error;

 private:
  bool fail(const char* code, std::string message, std::int64_t offset) {
    error = ReadError{code, std::move(message), offset};
    return false;
  }

  // Inline parts keep the depth of their parent; it grows by one only where reference enters a
  // target.
  bool walk(const Layout* l, std::uint64_t p, std::uint32_t depth, json& out) {
    switch (l->kind) {
      case Kind::unit:
        out = nullptr;
        return true;
      case Kind::scalar:
        return scalar(l, p, out);
      case Kind::structure: {
        out = json::object();
        // Declaration order matters, since each field's references move the frontier before the
        // next field is read. The JSON object itself sorts its keys by name.
        for (const Field& f : l->fields) {
          if (!walk(f.layout, p + f.offset, depth, out[f.name])) return false;
        }
        return true;
      }
      case Kind::padded:
        return walk(l->target, p, depth, out);
      case Kind::enumeration:
        return enumeration(l, p, depth, out);
      case Kind::string_ref:
      case Kind::slice_ref:
      case Kind::element_ref:
        return reference(l, p, depth, out);
      case Kind::pooled_str:
        return pooled_str(p, out);
      case Kind::pooled_root:
        return pooled_root(l, p, depth, out);
    }
    return fail("SCHEMA", "unknown layout kind", -1);
  }

  bool scalar(const Layout* l, std::uint64_t p, json& out) {
    const std::uint8_t* b = bytes_.data() + p;
    switch (l->scalar) {
      case Scalar::u8:
        out = b[0];
        return true;
      case Scalar::i8:
        out = static_cast<std::int8_t>(b[0]);
        return true;
      case Scalar::u16:
        out = load<std::uint16_t>(b);
        return true;
      case Scalar::i16:
        out = load<std::int16_t>(b);
        return true;
      case Scalar::u32:
        out = load<std::uint32_t>(b);
        return true;
      case Scalar::i32:
        out = load<std::int32_t>(b);
        return true;
      case Scalar::u64:
      case Scalar::i64:
        if (l->split) {
          // The low half comes first in memory: the value 2^32 + 2 is read as upper 1 and lower 2.
          out = json{{"upper", load<std::uint32_t>(b + 4)}, {"lower", load<std::uint32_t>(b)}};
        } else if (l->scalar == Scalar::u64) {
          out = load<std::uint64_t>(b);
        } else {
          out = load<std::int64_t>(b);
        }
        return true;
      case Scalar::u128:
      case Scalar::i128: {
        Unsigned128 v = (static_cast<Unsigned128>(load<std::uint64_t>(b + 8)) << 64) | load<std::uint64_t>(b);
        // With the top bit set, ~v + 1 is the magnitude in unsigned arithmetic: all ones gives
        // "-1", and even -2^127 comes out right, though its magnitude does not fit the signed
        // type.
        if (l->scalar == Scalar::i128 && (v >> 127) != 0) {
          out = "-" + u128_text(~v + 1);
        } else {
          out = u128_text(v);
        }
        return true;
      }
      case Scalar::f32:
        out = static_cast<double>(load<float>(b));
        return true;
      case Scalar::f64:
        out = load<double>(b);
        return true;
      case Scalar::boolean:
        if (b[0] > 1)
          return fail("INVALID_BOOL", "bool must be encoded as exactly zero or one",
                      static_cast<std::int64_t>(p));
        out = b[0] == 1;
        return true;
      case Scalar::character: {
        const auto c = load<std::uint32_t>(b);
        // Surrogates are refused as well as values past 0x10FFFF; an accepted char stays a number
        // in the JSON.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
          return fail("INVALID_CHAR", "char is not a Unicode scalar value", static_cast<std::int64_t>(p));
        }
        out = c;
        return true;
      }
    }
    return false;
  }

  bool enumeration(const Layout* l, std::uint64_t p, std::uint32_t depth, json& out) {
    const std::uint8_t* b = bytes_.data() + p;
    std::int64_t tag = 0;
    switch (l->tag->scalar) {
      case Scalar::u8:
        tag = b[0];
        break;
      case Scalar::i8:
        tag = b[0] >= 128 ? std::int64_t{b[0]} - 256 : std::int64_t{b[0]};
        break;
      case Scalar::u16:
        tag = load<std::uint16_t>(b);
        break;
      case Scalar::i16:
        tag = load<std::int16_t>(b);
        break;
      case Scalar::u32:
        tag = load<std::uint32_t>(b);
        break;
      case Scalar::i32:
        tag = load<std::int32_t>(b);
        break;
      default:
        // A u64 tag of 2^63 or more turns negative here and finds no match, as
        // Registry::enumeration takes no negative discriminant for an unsigned tag.
        tag = load<std::int64_t>(b);
        break;
    }
    for (const Variant& v : l->variants) {
      if (v.discriminant != tag) continue;
      out = json{{"variant", v.name}};
      // A variant with the unit layout yields no "value" key. Otherwise the payload sits at the
      // offset shared by all variants.
      if (v.layout->kind != Kind::unit) return walk(v.layout, p + l->payload_offset, depth, out["value"]);
      return true;
    }
    return fail("UNKNOWN_ENUM_TAG", "enum tag has no declared discriminant", static_cast<std::int64_t>(p));
  }

  // Claims the block of a reference at p; sets t to its target position (0 when empty).
  bool claim(const Layout* l, std::uint64_t p, std::uint32_t depth, std::uint64_t& n, std::uint64_t& t,
             std::uint64_t& z) {
    // The offset counts from the position of the reference itself, not from the message start.
    const auto w = load<std::int64_t>(bytes_.data() + p);
    const auto count = load<std::uint64_t>(bytes_.data() + p + 8);
    if (w > static_cast<std::int64_t>(kMaxSafe) || w < -static_cast<std::int64_t>(kMaxSafe)) {
      return fail("OUT_OF_RANGE", "reference offset exceeds 2^53-1", static_cast<std::int64_t>(p));
    }
    n = 0;
    std::uint64_t alignment = 1;
    if (l->kind == Kind::string_ref) {
      if (count > kMaxSafe)
        return fail("OUT_OF_RANGE", "reference count exceeds 2^53-1", static_cast<std::int64_t>(p + 8));
      n = count;
      z = n;
    } else if (l->kind == Kind::slice_ref) {
      if (count > kMaxSafe)
        return fail("OUT_OF_RANGE", "reference count exceeds 2^53-1", static_cast<std::int64_t>(p + 8));
      n = count;
      const std::uint64_t stride = l->target->size;
      // Dividing the limit instead of multiplying first finds the overflow before it can wrap; the
      // stride test prevents a division by zero.
      if (stride != 0 && n > kMaxSafe / stride)
        return fail("OVERFLOW", "slice target size overflow", static_cast<std::int64_t>(p));
      z = n * stride;
      alignment = l->target->alignment;
      // Zero-size elements cost no bytes, so their count alone could claim unbounded memory here.
      if (stride == 0 && n > options_.maximum_message_bytes) {
        return fail("OUT_OF_RANGE", "slice count exceeds maximumMessageBytes",
                    static_cast<std::int64_t>(p + 8));
      }
    } else {
      z = l->target->size;
      alignment = l->target->alignment;
    }
    t = 0;
    // Empty targets have one accepted offset, zero, and return here before the depth test and
    // without moving the frontier.
    if (z == 0) {
      if (w != 0)
        return fail("BAD_CHUNK_INDEX", "empty reference metadata is not zero", static_cast<std::int64_t>(p));
      return true;
    }
    if (w == 0)
      return fail("BAD_CHUNK_INDEX", "non-empty reference uses the zero sentinel",
                  static_cast<std::int64_t>(p));
    // Bounds the recursion in layouts that refer to themselves. With a limit of 1, references in
    // the root pass at depth 0, while non-empty ones inside their targets fail at depth 1.
    if (depth >= options_.maximum_reference_depth) {
      return fail("OUT_OF_RANGE", "maximum dynamic reference depth exceeded", static_cast<std::int64_t>(p));
    }
    // The sign is tested before the cast. A root of one string_ref at 0 has frontier 16, so offset
    // 16 with count 5 is accepted and moves the frontier to 21; offset 8 would overlap the root
    // and fail. A gap above the frontier passes, which leaves room for alignment.
    if (w < 0 || static_cast<std::uint64_t>(w) + p < frontier_) {
      return fail("BACKWARD_REFERENCE", "NoTable reference overlaps or points behind the traversal frontier",
                  static_cast<std::int64_t>(p));
    }
    t = p + static_cast<std::uint64_t>(w);
    if (t > kMaxSafe)
      return fail("OVERFLOW", "NoTable reference addition overflow", static_cast<std::int64_t>(p));
    if (t % alignment != 0)
      return fail("BAD_ALIGNMENT", "NoTable target is misaligned", static_cast<std::int64_t>(t));
    if (t + z > bytes_.size() || t + z < t) {
      return fail("TRUNCATED", "NoTable target extends beyond the message", static_cast<std::int64_t>(t));
    }
    // A slice claims all its elements at once, so the targets of their own references come after
    // the whole array.
    frontier_ = t + z;
    return true;
  }

  bool reference(const Layout* l, std::uint64_t p, std::uint32_t depth, json& out) {
    std::uint64_t n = 0, t = 0, z = 0;
    if (!claim(l, p, depth, n, t, z)) return false;
    if (l->kind == Kind::string_ref) {
      const auto text = bytes_.subspan(t, z);
      if (const std::int64_t bad = find_invalid_utf8(text); bad >= 0) {
        return fail("INVALID_UTF8", "invalid UTF-8", static_cast<std::int64_t>(t) + bad);
      }
      out = std::string(reinterpret_cast<const char*>(text.data()), text.size());
      return true;
    }
    if (l->kind == Kind::element_ref) return walk(l->target, t, depth + 1, out);
    const Layout* e = l->target;
    if (e->kind == Kind::scalar && e->scalar == Scalar::u8) {
      out = json::binary(std::vector<std::uint8_t>(bytes_.begin() + static_cast<std::ptrdiff_t>(t),
                                                   bytes_.begin() + static_cast<std::ptrdiff_t>(t + z)));
      return true;
    }
    out = json::array();
    for (std::uint64_t i = 0; i < n; ++i) {
      json& item = out.emplace_back();
      if (!walk(e, t + i * e->size, depth + 1, item)) return false;
    }
    return true;
  }

  bool pooled_root(const Layout* l, std::uint64_t p, std::uint32_t depth, json& out) {
    if (in_pooled_root_) return fail("SCHEMA", "pooled roots do not nest", static_cast<std::int64_t>(p));
    // Throwaway layouts let claim and reference handle the two halves. The pool is claimed first,
    // so the bytes of a non-empty pool must lie before those of the logical root.
    Layout pool_ref;
    pool_ref.kind = Kind::string_ref;
    std::uint64_t n = 0, t = 0, z = 0;
    if (!claim(&pool_ref, p, depth, n, t, z)) return false;
    const auto pool_bytes = bytes_.subspan(t, z);
    if (find_invalid_utf8(pool_bytes) >= 0) {
      return fail("INVALID_UTF8", "invalid UTF-8 in pooled root stringPool", static_cast<std::int64_t>(t));
    }
    // PooledStr ranges count UTF-16 units, so the pool is converted once before the root is
    // walked.
    pool_ = to_utf16(pool_bytes);
    position_ = 0;
    in_pooled_root_ = true;
    Layout root_ref;
    root_ref.kind = Kind::element_ref;
    root_ref.target = l->target;
    if (!reference(&root_ref, p + 16, depth, out)) return false;
    in_pooled_root_ = false;
    // The pool must be used up exactly: pooled_str already refuses gaps and overlaps between
    // ranges, and this catches units left over at the end.
    if (position_ != pool_.size()) {
      return fail("NON_CANONICAL",
                  "pooled string ranges do not fully consume the decoded pool is not canonical",
                  static_cast<std::int64_t>(p));
    }
    return true;
  }

  bool pooled_str(std::uint64_t p, json& out) {
    if (!in_pooled_root_)
      return fail("SCHEMA", "PooledStr outside a pooled root", static_cast<std::int64_t>(p));
    const std::uint64_t index = load<std::uint32_t>(bytes_.data() + p);
    const std::uint64_t len = load<std::uint32_t>(bytes_.data() + p + 4);
    // Ranges follow on from each other in walk order: over the pool "abcd", index 0 with length 3
    // must be followed by index 3.
    if (index != position_) {
      return fail("NON_CANONICAL", "pooled string ranges are not in canonical traversal order",
                  static_cast<std::int64_t>(p));
    }
    const std::uint64_t end = index + len;
    if (end > pool_.size()) {
      return fail("OUT_OF_RANGE", "pooled string range exceeds the decoded root pool",
                  static_cast<std::int64_t>(p));
    }
    // A cut between the two halves of a pair would give broken text. In a pool of "a" and U+1F600,
    // three units, the range 0 to 2 ends on a high surrogate and is refused.
    if (end > 0 && end < pool_.size() && pool_[end - 1] >= 0xD800 && pool_[end - 1] <= 0xDBFF &&
        pool_[end] >= 0xDC00 && pool_[end] <= 0xDFFF) {
      return fail("OUT_OF_RANGE", "pooled string range splits a Unicode scalar value",
                  static_cast<std::int64_t>(p));
    }
    std::string text;
    append_utf8(text, pool_, index, end);
    out = std::move(text);
    position_ = end;
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  const ReadOptions& options_;
  std::uint64_t frontier_ = 0;
  bool in_pooled_root_ = false;
  std::u16string pool_;
  std::uint64_t position_ = 0;
};

}  // namespace

// The lead byte decides the length and the allowed second byte; n stays 0 for a bad sequence,
// whose start is returned. The narrowed ranges refuse overlong forms (after E0 and F0), surrogates
// (after ED) and values past 0x10FFFF (after F4). C0, C1 and F5 upward match no branch.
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
    // Counts lead bytes and skips continuation bytes; a lead byte from F0 up stands for a
    // surrogate pair and counts 2.
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

ReadResult read_message(std::span<const std::uint8_t> bytes, const Layout* root, const ReadOptions& options) {
  ReadResult result;
  Walker walker(bytes, options);
  result.ok = walker.run(root, result.value);
  if (!result.ok) {
    result.error = walker.error;
    // A failed walk can leave a partly built tree, which is dropped so that callers see null.
    result.value = nullptr;
  } else {
    result.length = walker.frontier();
  }
  return result;
}

}  // namespace peer::flatweave
