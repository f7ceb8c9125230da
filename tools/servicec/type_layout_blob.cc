/*
 * Turns a laid-out service type into the byte blob that describes it. The builder first collects
 * the definitions the type needs, then visits each concrete type expression to record its size,
 * alignment and offsets, and finally writes an 8-byte header, the definitions and the instances.
 * Collection must come first, because layout and encoding look definitions up by name. Both
 * sections come from ordered maps, so the bytes do not depend on the order of discovery.
 */
#include "type_layout_blob.h"

#include "type_expression.h"

#include <map>
#include <stdexcept>
#include <string>

namespace servicec {
namespace {

using blob::compare;
using blob::Expr;
using blob::ExprLess;
using blob::kI64;
using blob::kLittleMarker;
using blob::kLittleU32;
using blob::kU64;
using blob::kU8;
using blob::kUnitCode;
using blob::kUsize;

// A struct field or an enum variant. The discriminant is written only for enums, and the type may
// contain parameters that substitute() fills in.
struct Member {
  std::string name;
  int128 discriminant = 0;
  Expr type;
};

// The shape of a type without sizes or offsets, shared by all its applications. `tag` has meaning
// only for an enum, and a null `record` marks a library definition, whose layout is fixed in
// application_layout().
struct Definition {
  std::vector<std::uint8_t> params;  // 0 = type parameter, 1 + const type = const parameter
  bool is_enum = false;
  Expr tag;
  std::vector<Member> members;
  const Record* record = nullptr;  // the service record it describes, if any
};

// The layout of one concrete expression. What `facts` holds depends on the expression: nothing for
// an intrinsic, the stride for an array, the member offsets for a struct, and for an enum the tag
// offset followed by one payload offset per variant.
struct Instance {
  std::uint64_t size = 0;
  std::uint64_t align = 1;
  std::vector<std::uint64_t> facts;
};

Expr expr_of(const Type& t);

// Translates one level of a service type and leaves inner types to expr_of(). For example,
// padded(u32, 4) becomes Padded applied to the u32 intrinsic and the literal 4.
Expr expr_of_kind(const Type& t) {
  switch (t.kind) {
    case Type::Kind::unit:
      return Expr::intrinsic(kUnitCode);
    case Type::Kind::scalar:
      return Expr::intrinsic(scalar_info(t.scalar).message_code);
    case Type::Kind::string:
      return Expr::app("RelativeStrRef", {Expr::intrinsic(kLittleMarker)});
    case Type::Kind::seq:
      return Expr::app("RelativeSliceRef", {expr_of(*t.inner), Expr::intrinsic(kLittleMarker)});
    case Type::Kind::padded:
      return Expr::app("Padded", {expr_of(*t.inner), Expr::literal(t.padding)});
    case Type::Kind::pooled_str:
      return Expr::app("PooledStr");
    case Type::Kind::record:
      return Expr::app(t.record->name);
    case Type::Kind::pooled_root:
      return Expr::app("PooledRoot", {expr_of(*t.inner)});
  }
  throw std::logic_error("unknown type kind");
}

// Keeps the address of the type, so the type must outlive the expression. Inner types pass through
// here as well, which is how a nested padded value still finds its size in application_layout().
Expr expr_of(const Type& t) {
  Expr e = expr_of_kind(t);
  e.origin = &t;
  return e;
}

Definition struct_def(std::vector<std::uint8_t> params, std::vector<Member> members) {
  Definition d;
  d.params = std::move(params);
  d.members = std::move(members);
  return d;
}

// The library's definitions; every other definition is a service record.
std::optional<Definition> builtin(const std::string& name) {
  const Expr little = Expr::intrinsic(kLittleMarker);
  if (name == "RelativeStrRef") {
    return struct_def({0}, {{"offset", 0, Expr::intrinsic(kI64)}, {"size", 0, Expr::intrinsic(kU64)}});
  }
  if (name == "RelativeSliceRef") {
    return struct_def({0, 0}, {{"offset", 0, Expr::intrinsic(kI64)}, {"size", 0, Expr::intrinsic(kU64)}});
  }
  if (name == "RelativeElRef") return struct_def({0, 0}, {{"offset", 0, Expr::intrinsic(kI64)}});
  // Parameters share one index sequence: 0 is the value's type and 1 the padding count, encoded as
  // 1 + kUsize = 8 to set it apart from a type parameter.
  if (name == "Padded") {
    return struct_def({0, 1 + kUsize},
                      {{"value", 0, Expr::param(0)},
                       {"padding", 0, Expr::array(Expr::const_param(1), Expr::intrinsic(kU8))}});
  }
  if (name == "PooledRoot") {
    return struct_def({0}, {{"stringPool", 0, Expr::app("PooledStringPool")},
                            {"root", 0, Expr::app("RelativeElRef", {Expr::param(0), little})}});
  }
  if (name == "PooledStringPool")
    return struct_def({}, {{"bytes", 0, Expr::app("RelativeStrRef", {little})}});
  if (name == "PooledStr") {
    return struct_def({},
                      {{"index", 0, Expr::intrinsic(kLittleU32)}, {"len", 0, Expr::intrinsic(kLittleU32)}});
  }
  return std::nullopt;
}

// Members keep the record's own order, because application_layout() lists the offsets in that same
// order and the two are matched by position.
Definition record_def(const Record& r) {
  Definition d;
  d.record = &r;
  d.is_enum = r.is_enum();
  if (d.is_enum) {
    d.tag = Expr::intrinsic(scalar_info(r.tag).message_code);
    for (const auto& v : r.variants) d.members.push_back({v.name, v.discriminant, expr_of(*v.type)});
  } else {
    for (const auto& f : r.fields) d.members.push_back({f.name, 0, expr_of(*f.type)});
  }
  return d;
}

// Replaces parameters by the arguments at their index. With the arguments {u32, 4}, Padded's array
// of const_param(1) and u8 becomes an array of length 4. Copies keep their `origin`, and an index
// without an argument throws.
Expr substitute(const Expr& e, const std::vector<Expr>& args) {
  if (e.kind == Expr::Kind::param || e.kind == Expr::Kind::const_param) return args.at(e.index);
  Expr out = e;
  for (auto& a : out.args) a = substitute(a, args);
  return out;
}

// Sizes of the intrinsic catalogue (alignment equals size, 1 for the zero-sized ones).
std::uint64_t intrinsic_size(std::uint16_t code) {
  if (code >= 64) {
    if (code <= 67) return 0;                  // endian markers
    return code == 71 || code == 72 ? 16 : 8;  // adaptive u64, i64, f64, u128, i128
  }
  // Below 64 the codes repeat in groups of 16, and the remainder picks the size: kLittleU32 is 20,
  // remainder 4, so 4 bytes.
  const unsigned family_offset = code % 16;
  const bool message_family = code < 16;
  // Remainder 13 is the zero-sized unit only in the first group; in later groups it takes four
  // bytes.
  if (message_family && family_offset == kUnitCode) return 0;
  if (family_offset == 14 || (!message_family && family_offset == 13)) return 4;  // char
  static constexpr std::uint64_t kSizes[] = {1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 4, 8, 1};
  return kSizes[family_offset];
}

// Holds the state for a single blob: definitions by name, their offsets, and the instances found
// so far.
class Builder {
 public:
  std::vector<std::uint8_t> build(const Type& root) {
    const Expr r = expr_of(root);
    reach(r);
    return encode(r);
  }

 private:
  // Returns the layout of an expression, working it out on the first visit together with
  // everything it refers to. The reference stays valid while further entries are added, because
  // std::map does not move its elements.
  const Instance& reach(const Expr& e) {
    if (auto it = instances_.find(e); it != instances_.end()) return it->second;
    Instance inst;
    switch (e.kind) {
      case Expr::Kind::intrinsic:
        inst.size = intrinsic_size(e.code);
        inst.align = inst.size == 0 ? 1 : inst.size;
        return instances_.emplace(e, inst).first->second;
      case Expr::Kind::array: {
        // The length must already be a literal here, as it is after substitution. Four u8 give
        // size 4, alignment 1 and stride 1.
        const Instance elem = reach(e.args[1]);
        inst.size = e.args[0].value * elem.size;
        inst.align = elem.align;
        inst.facts = {elem.size};
        return instances_.emplace(e, inst).first->second;
      }
      case Expr::Kind::app:
        break;
      default:
        throw std::logic_error("symbolic expression in a concrete instance");
    }
    const Definition& d = definition(e.def);
    for (const auto& a : e.args) {
      // A literal is a value without a layout, and reach() would throw on it. The arguments come
      // before the layout because Padded reads the instance of its value.
      if (a.kind != Expr::Kind::const_literal) reach(a);
    }
    inst = application_layout(e, d);
    // Stored before the members are visited, so a record that contains a sequence of itself finds
    // its own entry and the recursion ends.
    instances_.emplace(e, inst);
    if (d.is_enum) reach(d.tag);
    for (const auto& m : d.members) reach(substitute(m.type, e.args));
    return instances_.at(e);
  }

  Instance application_layout(const Expr& e, const Definition& d) {
    Instance inst;
    if (d.record != nullptr) {
      const Record& r = *d.record;
      inst.size = r.size;
      inst.align = r.align;
      if (r.is_enum()) {
        // The payload offset is the same for each variant but is repeated, giving one entry per
        // member after the tag: OptionalString yields {0, 8, 8}.
        inst.facts.push_back(r.tag_offset);
        for (std::size_t i = 0; i < r.variants.size(); ++i) inst.facts.push_back(r.payload_offset);
      } else {
        for (const auto& f : r.fields) inst.facts.push_back(f.offset);
      }
      return inst;
    }
    if (e.def == "Padded") {
      // Padded values come only from the service's own types, whose layout is done.
      if (e.origin == nullptr) throw std::logic_error("padded value without its service type");
      // Present because reach() visits the arguments first. The value's size is also the offset at
      // which the padding starts, so padded(u32, 4) gives the facts {0, 4}.
      const Instance& value = instances_.at(e.args[0]);
      inst.align = e.origin->align;
      inst.size = e.origin->size;
      inst.facts = {0, value.size};
    } else if (e.def == "PooledRoot") {
      // Two 16-byte parts, the string pool at 0 and the element reference at 16.
      inst = {32, 8, {0, 16}};
    } else if (e.def == "PooledStr") {
      inst = {8, 4, {0, 4}};
    } else if (e.def == "RelativeElRef" || e.def == "PooledStringPool") {
      inst = {16, 8, {0}};
    } else {
      // Left for RelativeStrRef and RelativeSliceRef: an 8-byte offset followed by an 8-byte size.
      inst = {16, 8, {0, 8}};
    }
    return inst;
  }

  // Throws when collect() did not register a name that an expression uses, so a new kind must be
  // added to both expr_of_kind() and collect().
  const Definition& definition(const std::string& name) {
    if (auto it = defs_.find(name); it != defs_.end()) return it->second;
    throw std::logic_error("definition " + name + " was not registered");
  }

 public:
  void add_records(const Type& root) { collect(root); }

 private:
  void collect(const Type& t) {
    switch (t.kind) {
      case Type::Kind::record: {
        // Definitions are identified by name alone. Registering the record before walking its
        // fields also ends the recursion for a record that refers to itself.
        if (defs_.count(t.record->name) != 0) return;
        defs_.emplace(t.record->name, record_def(*t.record));
        if (t.record->is_enum()) {
          for (const auto& v : t.record->variants) collect(*v.type);
        } else {
          for (const auto& f : t.record->fields) collect(*f.type);
        }
        return;
      }
      case Type::Kind::string:
        add_builtin("RelativeStrRef");
        return;
      case Type::Kind::seq:
        add_builtin("RelativeSliceRef");
        collect(*t.inner);
        return;
      case Type::Kind::padded:
        add_builtin("Padded");
        collect(*t.inner);
        return;
      case Type::Kind::pooled_str:
        add_builtin("PooledStr");
        return;
      case Type::Kind::pooled_root:
        // The definitions used inside PooledRoot do not occur as service types, so the walk cannot
        // discover them and they are listed by hand.
        add_builtin("PooledRoot");
        add_builtin("PooledStringPool");
        add_builtin("RelativeElRef");
        add_builtin("RelativeStrRef");
        collect(*t.inner);
        return;
      case Type::Kind::unit:
      case Type::Kind::scalar:
        return;
    }
  }

  // The name must be one that builtin() knows, since its result is dereferenced.
  void add_builtin(const std::string& name) {
    if (defs_.count(name) == 0) defs_.emplace(name, *builtin(name));
  }

  // Encoding.

  static void u8(std::vector<std::uint8_t>& out, std::uint64_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
  }
  static void le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  // Writes seven bits per byte, lowest first, with the high bit set on all but the last: 300
  // becomes AC 02. The loop tests at the end so that zero still produces one byte.
  static void uleb(std::vector<std::uint8_t>& out, std::uint64_t v) {
    do {
      std::uint8_t b = v & 0x7f;
      v >>= 7;
      if (v != 0) b |= 0x80;
      out.push_back(b);
    } while (v != 0);
  }
  // Storing the length minus one lets a single byte cover 1 to 256 characters; names must not be
  // empty.
  static void name(std::vector<std::uint8_t>& out, const std::string& n) {
    u8(out, n.size() - 1);
    out.insert(out.end(), n.begin(), n.end());
  }

  // The first byte tells the forms apart: below 128 it is the argument count of an application,
  // 128 to 191 an intrinsic with a code below 64, and 192 to 196 the remaining forms. An
  // application must therefore have fewer than 128 arguments.
  void expr(std::vector<std::uint8_t>& out, const Expr& e) const {
    switch (e.kind) {
      case Expr::Kind::intrinsic:
        // Code 13 becomes the single byte 141, while 65 needs three: 194, 65, 0.
        if (e.code < 64) {
          u8(out, 128 + e.code);
        } else {
          u8(out, 194);
          le(out, e.code, 2);
        }
        return;
      case Expr::Kind::param:
        u8(out, 192);
        u8(out, e.index);
        return;
      case Expr::Kind::const_param:
        u8(out, 195);
        u8(out, e.index);
        return;
      case Expr::Kind::const_literal:
        u8(out, 196);
        u8(out, e.const_type);
        uleb(out, e.value);
        return;
      case Expr::Kind::array:
        u8(out, 193);
        expr(out, e.args[0]);
        expr(out, e.args[1]);
        return;
      case Expr::Kind::app:
        u8(out, e.args.size());
        // During the measuring pass a definition that has no offset yet is written as 0, which
        // takes the same four bytes.
        le(out, offsets_.count(e.def) != 0 ? offsets_.at(e.def) : 0, 4);
        for (const auto& a : e.args) expr(out, a);
        return;
    }
  }

  std::vector<std::uint8_t> definition_payload(const std::string& n, const Definition& d) const {
    std::vector<std::uint8_t> out;
    name(out, n);
    u8(out, d.params.size());
    out.insert(out.end(), d.params.begin(), d.params.end());
    u8(out, d.is_enum ? 1 : 0);
    le(out, d.members.size(), 2);
    if (d.is_enum) expr(out, d.tag);
    for (const auto& m : d.members) {
      name(out, m.name);
      if (d.is_enum) {
        // The conversion to unsigned keeps the two's complement bits, so a discriminant of -1 is
        // written as sixteen FF bytes.
        const auto bits = static_cast<uint128>(m.discriminant);
        le(out, static_cast<std::uint64_t>(bits), 8);
        le(out, static_cast<std::uint64_t>(bits >> 64), 8);
      }
      expr(out, m.type);
    }
    return out;
  }

  static void record(std::vector<std::uint8_t>& section, const std::vector<std::uint8_t>& payload) {
    le(section, payload.size(), 4);
    section.insert(section.end(), payload.begin(), payload.end());
  }

  std::vector<std::uint8_t> encode(const Expr& root) {
    // Payload sizes do not depend on the offsets (always four bytes), so one measuring pass fixes them.
    std::uint64_t at = 0;
    // An offset counts from the start of the definition section and includes the 4-byte length of
    // each earlier record. A first payload of 71 bytes puts the second definition at 75.
    for (const auto& [n, d] : defs_) {
      offsets_[n] = at;
      at += 4 + definition_payload(n, d).size();
    }
    std::vector<std::uint8_t> defs;
    for (const auto& [n, d] : defs_) record(defs, definition_payload(n, d));
    std::vector<std::uint8_t> insts;
    std::uint64_t root_offset = 0;
    for (const auto& [e, inst] : instances_) {
      // Taken before the record is appended, so it points at the record's length prefix, counted
      // from the start of the instance section.
      if (compare(e, root) == 0) root_offset = insts.size();
      std::vector<std::uint8_t> payload;
      expr(payload, e);
      le(payload, inst.size, 8);
      le(payload, inst.align, 4);
      for (auto f : inst.facts) le(payload, f, 8);
      record(insts, payload);
    }
    std::vector<std::uint8_t> blob;
    le(blob, defs.size(), 4);
    le(blob, root_offset, 4);
    blob.insert(blob.end(), defs.begin(), defs.end());
    blob.insert(blob.end(), insts.begin(), insts.end());
    return blob;
  }

  std::map<std::string, Definition> defs_;  // std::string order is byte order
  // Filled by the measuring pass in encode() and read by expr().
  std::map<std::string, std::uint64_t> offsets_;
  // `origin` is not part of the key, so equal expressions from different places share one entry,
  // which keeps the origin of the first one stored.
  std::map<Expr, Instance, ExprLess> instances_;
};

}  // namespace

std::vector<std::uint8_t> type_layout_blob(const Type& root) {
  Builder b;
  b.add_records(root);
  return b.build(root);
}

}  // namespace servicec
