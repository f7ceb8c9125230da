/*
 * Computes the size, alignment and offsets of every record and type, and writes them into the
 * service. run lays out the records first; type_layout and record_layout call each other, so a
 * record held inline is finished before its holder needs its size. Problems go to the diagnostics
 * while the walk continues, so one run can report several.
 */
#include "layout.h"

#include <algorithm>
#include <set>

namespace servicec {
namespace {

// Every offset and size stays below 2^53, as in the reader.
constexpr std::uint64_t kLimit = std::uint64_t{1} << 53;

struct Size {
  std::uint64_t size = 0;
  std::uint64_t align = 1;
};

class Layout {
 public:
  Layout(Service& s, Diagnostics& d) : s_(s), diag_(d) {}

  bool run() {
    for (auto& [name, record] : s_.records) record_layout(*record);
    if (!diag_.empty()) return false;
    for (Type* t : s_.types.all()) {
      const Size z = type_layout(t);
      t->size = z.size;
      t->align = z.align;
    }
    return diag_.empty();
  }

 private:
  enum class State { none, busy, done, failed };

  Size type_layout(const Type* t) {
    switch (t->kind) {
      case Type::Kind::unit:
        return {0, 1};
      case Type::Kind::scalar: {
        const auto n = scalar_info(t->scalar).size;
        return {n, n};
      }
      case Type::Kind::string:
      // The fixed size does not depend on the element, which is not visited here. A record may
      // therefore contain a seq of itself.
      case Type::Kind::seq:
        return {16, 8};
      case Type::Kind::pooled_str:
        return {8, 4};
      case Type::Kind::pooled_root:
        return {32, 8};
      case Type::Kind::padded: {
        const Size v = type_layout(t->inner);
        // A u32 with padding 3 takes 4 + 3 = 7 bytes, rounded up to 8, and keeps alignment 4.
        return {checked(align_up(checked(v.size + t->padding), v.align)), v.align};
      }
      case Type::Kind::record: {
        Record& r = *s_.records.at(t->record->name);
        record_layout(r);
        return {r.size, r.align};
      }
    }
    return {};
  }

  std::uint64_t checked(std::uint64_t v) {
    if (v >= kLimit) overflow_ = true;
    return std::min(v, kLimit);
  }

  void record_layout(Record& r) {
    State& state = state_[r.name];
    if (state == State::done || state == State::failed) return;
    // Meeting a busy record means the walk came back to it through inline members. It is reported
    // once, and the return ends the recursion.
    if (state == State::busy) {
      if (reported_.insert(r.name).second) {
        diag_.error(r.pos, "inline recursion has infinite physical size: " + r.name + " holds itself inline");
      }
      return;
    }
    state = State::busy;
    // This call may run in the middle of laying out a holder, so the holder's flag is set aside
    // and restored. Each record is then reported at its own position.
    const bool outer_overflow = overflow_;
    overflow_ = false;
    if (r.is_enum()) {
      enum_layout(r);
    } else {
      struct_layout(r);
    }
    if (overflow_) diag_.error(r.pos, r.name + " size overflow");
    overflow_ = outer_overflow;
    state_[r.name] = State::done;
    check_stated(r);
  }

  void struct_layout(Record& r) {
    std::uint64_t end = 0;
    std::uint64_t align = r.minimum_align;
    // For a u8 followed by a u32, the offsets are 0 and 4, the end is 8 and the alignment 4. A
    // stated offset is only compared and never moves the field.
    for (Field& f : r.fields) {
      if (f.type == nullptr) continue;
      const Size z = type_layout(f.type);
      f.offset = align_up(end, z.align);
      end = checked(f.offset + z.size);
      align = std::max(align, z.align);
      if (f.expected_offset && *f.expected_offset != f.offset) {
        diag_.error(f.pos, "field " + f.name + " of " + r.name + " lies at offset " +
                               std::to_string(f.offset) + ", not " + std::to_string(*f.expected_offset));
      }
    }
    r.align = align;
    r.size = checked(align_up(end, align));
  }

  // All payloads share one offset behind the tag. With a u8 tag and payloads u32 and string, the
  // payload area has alignment 8 and size 16, starts at 8, and the enum takes 24 bytes.
  void enum_layout(Record& r) {
    const auto tag = scalar_info(r.tag).size;
    std::uint64_t payload_align = 1;
    std::uint64_t payload_size = 0;
    for (const Variant& v : r.variants) {
      if (v.type == nullptr) continue;
      const Size z = type_layout(v.type);
      payload_align = std::max(payload_align, z.align);
      payload_size = std::max(payload_size, z.size);
    }
    payload_size = align_up(payload_size, payload_align);
    r.tag_offset = 0;
    r.payload_offset = align_up(tag, payload_align);
    r.align = std::max({r.minimum_align, tag, payload_align});
    r.size = checked(align_up(checked(r.payload_offset + payload_size), r.align));
  }

  void check_stated(const Record& r) {
    if (r.expected_align && *r.expected_align != r.align) {
      diag_.error(r.pos, r.name + " has alignment " + std::to_string(r.align) + ", not " +
                             std::to_string(*r.expected_align));
    }
    if (r.expected_size && *r.expected_size != r.size) {
      diag_.error(r.pos, r.name + " has size " + std::to_string(r.size) + ", not " +
                             std::to_string(*r.expected_size));
    }
  }

  Service& s_;
  Diagnostics& diag_;
  std::map<std::string, State> state_;
  std::set<std::string> reported_;
  bool overflow_ = false;
};

}  // namespace

// The alignment must be a power of two for the mask to work: 5 with alignment 4 gives 8 & ~3 = 8.
std::uint64_t align_up(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

bool lay_out(Service& service, Diagnostics& diagnostics) {
  Layout l(service, diagnostics);
  return l.run();
}

}  // namespace servicec
