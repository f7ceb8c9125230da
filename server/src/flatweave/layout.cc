/*
 * Computes size, alignment and member offsets for flatweave types and keeps the results as records
 * in one Registry. Structs, enums and padded values are built from finished records, whose size
 * and alignment they read, while a reference accepts a target that is still incomplete. A
 * recursive type therefore goes through declare_struct, then slice_ref or element_ref on the
 * result, then define_struct. A broken rule throws LayoutError, and the complete flag is set last.
 */
#include "flatweave/layout.h"

#include <algorithm>
#include <set>

namespace peer::flatweave {

namespace {

// A reference is two 8-byte words, the signed offset and the count that the reader's claim loads.
constexpr std::uint64_t kReferenceSize = 16;
constexpr std::uint64_t kReferenceAlignment = 8;
// 2^53 - 1, the bound up to which a double holds every integer exactly. It also keeps 64-bit sums
// of checked values far from wrapping.
constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;

bool is_power_of_two(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

std::uint64_t scalar_size(Scalar s) {
  switch (s) {
    case Scalar::u8:
    case Scalar::i8:
    case Scalar::boolean:
      return 1;
    case Scalar::u16:
    case Scalar::i16:
      return 2;
    case Scalar::u32:
    case Scalar::i32:
    case Scalar::f32:
    case Scalar::character:
      return 4;
    case Scalar::u64:
    case Scalar::i64:
    case Scalar::f64:
      return 8;
    case Scalar::u128:
    case Scalar::i128:
      return 16;
  }
  return 1;
}

bool scalar_signed(Scalar s) {
  return s == Scalar::i8 || s == Scalar::i16 || s == Scalar::i32 || s == Scalar::i64 || s == Scalar::i128;
}

bool scalar_integer(Scalar s) {
  return s != Scalar::f32 && s != Scalar::f64 && s != Scalar::boolean && s != Scalar::character;
}

// Adds alignment - 1 and clears the low bits, which works only for powers of two: 13 with
// alignment 8 gives 20, then 16, while 16 stays 16. The bound on value keeps the addition from
// wrapping.
std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) {
  if (!is_power_of_two(alignment)) throw LayoutError{"alignment is not a non-zero power of two"};
  if (value > kMaxSafe) throw LayoutError{"alignment overflow"};
  return (value + alignment - 1) & ~(alignment - 1);
}

Registry::Registry() {
  Layout* u = make(Kind::unit);
  u->complete = true;
  unit_ = u;
}

// The records sit in a deque because growing it at the end leaves pointers to earlier elements
// valid; layouts point at each other, so a vector would break them.
Layout* Registry::make(Kind kind) {
  Layout& l = layouts_.emplace_back();
  l.kind = kind;
  return &l;
}

const Layout* Registry::scalar(Scalar s, bool split) {
  if (split && s != Scalar::u64 && s != Scalar::i64) throw LayoutError{"only 64-bit integers can be split"};
  Layout* l = make(Kind::scalar);
  l->scalar = s;
  l->split = split;
  l->size = l->alignment = scalar_size(s);
  l->complete = true;
  return l;
}

const Layout* Registry::padded(const Layout* value, std::uint64_t padding) {
  if (padding > kMaxSafe) throw LayoutError{"padded byte count must be a non-negative safe integer"};
  if (!value->complete) throw LayoutError{"inline recursion has infinite physical size"};
  Layout* l = make(Kind::padded);
  l->target = value;
  l->padding = padding;
  l->alignment = value->alignment;
  l->size = align_up(value->size + padding, value->alignment);
  l->complete = true;
  return l;
}

// The target's complete flag is not tested, since a reference takes 16 bytes whatever it points
// to. That lets a declared struct refer to itself before define_struct runs.
const Layout* Registry::reference(Kind kind, const Layout* target) {
  Layout* l = make(kind);
  l->target = target;
  l->size = kReferenceSize;
  l->alignment = kReferenceAlignment;
  l->complete = true;
  return l;
}

const Layout* Registry::string_ref() { return reference(Kind::string_ref, nullptr); }
const Layout* Registry::slice_ref(const Layout* element) { return reference(Kind::slice_ref, element); }
const Layout* Registry::element_ref(const Layout* target) { return reference(Kind::element_ref, target); }

const Layout* Registry::pooled_str() {
  if (pooled_str_ == nullptr) {
    Layout* l = make(Kind::pooled_str);
    l->name = "PooledStr";
    l->size = 8;
    l->alignment = 4;
    l->complete = true;
    pooled_str_ = l;
  }
  return pooled_str_;
}

const Layout* Registry::pooled_root(const Layout* logical_root) {
  Layout* l = make(Kind::pooled_root);
  l->name = "PooledRoot";
  l->target = logical_root;
  // Two references side by side: the string pool at 0 and the logical root at 16.
  l->size = 32;
  l->alignment = 8;
  l->complete = true;
  return l;
}

Layout* Registry::declare_struct(std::string name) {
  if (name.empty() || name.size() > 256)
    throw LayoutError{"struct stable name must encode to 1..256 UTF-8 bytes"};
  Layout* l = make(Kind::structure);
  l->name = std::move(name);
  return l;
}

void Registry::define_struct(Layout* l, const std::vector<std::pair<std::string, const Layout*>>& fields,
                             std::uint64_t minimum_alignment, bool strict) {
  if (!is_power_of_two(minimum_alignment)) throw LayoutError{l->name + " minimum alignment is invalid"};
  std::set<std::string> names;
  std::uint64_t end = 0;
  std::uint64_t alignment = minimum_alignment;
  for (const auto& [name, field] : fields) {
    // This also catches a struct that holds itself inline, as its own record stays incomplete
    // until the end of this method.
    if (!field->complete) throw LayoutError{"inline recursion has infinite physical size"};
    if (!names.insert(name).second) throw LayoutError{"duplicate field " + name + " in " + l->name};
    // Fields u8 then u32 land at 0 and 4, leaving a 3-byte gap that strict mode refuses.
    std::uint64_t offset = align_up(end, field->alignment);
    if (strict && offset > end)
      throw LayoutError{"strict struct " + l->name + " has implicit padding before " + name};
    if (offset + field->size > kMaxSafe) throw LayoutError{"record field end overflow"};
    l->fields.push_back(Field{name, offset, field});
    end = offset + field->size;
    alignment = std::max(alignment, field->alignment);
  }
  l->alignment = alignment;
  // Tail padding makes the size a multiple of the alignment, so slice elements stay aligned: u32
  // then u8 ends at 5 and takes 8.
  l->size = align_up(end, alignment);
  if (strict && l->size > end) throw LayoutError{"strict struct " + l->name + " has implicit tail padding"};
  l->complete = true;
}

const Layout* Registry::structure(std::string name,
                                  const std::vector<std::pair<std::string, const Layout*>>& fields,
                                  std::uint64_t minimum_alignment) {
  Layout* l = declare_struct(std::move(name));
  define_struct(l, fields, minimum_alignment);
  return l;
}

const Layout* Registry::enumeration(
    std::string name, Scalar tag,
    const std::vector<std::pair<std::string, std::pair<std::int64_t, const Layout*>>>& variants,
    std::uint64_t minimum_alignment) {
  if (name.empty() || name.size() > 256)
    throw LayoutError{"enum stable name must encode to 1..256 UTF-8 bytes"};
  if (!scalar_integer(tag)) throw LayoutError{"enum tag must be a fixed integer scalar"};
  if (!is_power_of_two(minimum_alignment)) throw LayoutError{name + " minimum alignment is invalid"};
  Layout* l = make(Kind::enumeration);
  l->name = std::move(name);
  l->tag = scalar(tag);
  const std::uint64_t bits = scalar_size(tag) * 8;
  std::uint64_t payload_alignment = 1;
  std::uint64_t payload_size = 0;
  std::set<std::int64_t> seen;
  for (const auto& [vname, v] : variants) {
    auto [discriminant, type] = v;
    if (!type->complete) throw LayoutError{"inline recursion has infinite physical size"};
    if (scalar_signed(tag)) {
      // An i8 tag has limit 128 and takes -128 to 127. From 64 bits on, every int64 discriminant
      // fits and no test is needed.
      if (bits < 64) {
        const std::int64_t limit = std::int64_t{1} << (bits - 1);
        if (discriminant < -limit || discriminant >= limit)
          throw LayoutError{"signed enum discriminant is out of range"};
      }
    } else if (discriminant < 0 ||
               (bits < 64 && static_cast<std::uint64_t>(discriminant) >= (std::uint64_t{1} << bits))) {
      throw LayoutError{"unsigned enum discriminant is out of range"};
    }
    if (!seen.insert(discriminant).second) throw LayoutError{"duplicate enum discriminant in " + l->name};
    l->variants.push_back(Variant{vname, discriminant, type});
    payload_alignment = std::max(payload_alignment, type->alignment);
    payload_size = std::max(payload_size, type->size);
  }
  payload_size = align_up(payload_size, payload_alignment);
  // All variants share one payload offset, set by the strictest payload alignment. With the
  // default minimum alignment, a u8 tag with a u64 and a u8 payload gives offset 8, payload size 8
  // and total size 16; with only unit variants the enum is as small as its tag.
  l->payload_offset = align_up(l->tag->size, payload_alignment);
  l->alignment = std::max({minimum_alignment, l->tag->alignment, payload_alignment});
  l->size = align_up(l->payload_offset + payload_size, l->alignment);
  l->complete = true;
  return l;
}

}  // namespace peer::flatweave
