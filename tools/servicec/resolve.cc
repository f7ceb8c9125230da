/*
 * Turns the parsed files into one Service: type names become pointers to interned types, endpoints
 * get their message types, and permission groups are collected. The order matters. Records are
 * declared by name before their contents are filled in, so a field may refer to a record declared
 * later or in another file, and modules follow because table streams look into the fields of their
 * page record. Problems are reported and work goes on, so one run can list several. A failed type
 * travels on as a null pointer, and the Service is returned only when the diagnostics are empty.
 */
#include "resolve.h"

#include <algorithm>
#include <set>

namespace servicec {
namespace {

// type() matches built-in names such as "string" before it looks at the records, so a record of
// that name could not be reached.
const std::set<std::string>& reserved_names() {
  static const std::set<std::string> names = {
      "u8",   "i8",     "u16",  "i16",    "u32",       "i32",        "u64",
      "i64",  "u128",   "i128", "f32",    "f64",       "bool",       "char",
      "unit", "string", "seq",  "padded", "PooledStr", "PooledRoot", "PooledStringPool"};
  return names;
}

std::string where(const SourcePos& pos) { return pos.file + ":" + std::to_string(pos.line); }

class Resolver {
 public:
  // Later code asks the type table for unit() directly, so the type is interned before anything
  // else happens.
  explicit Resolver(Diagnostics& d) : diag_(d) {
    Type unit;
    unit.kind = Type::Kind::unit;
    unit.key = "unit";
    s_.types.intern(unit);
  }

  std::optional<Service> run(const std::vector<ast::File>& files) {
    declare_records(files);
    for (const auto& f : files) {
      for (const auto& d : f.types) define_record(d);
    }
    resolve_modules(files);
    resolve_permissions(files);
    // Looks at the whole Diagnostics object, so an error reported by an earlier stage also
    // prevents a result. Past this point no type pointer that failed to resolve can be left in the
    // Service.
    if (!diag_.empty()) return std::nullopt;
    return std::move(s_);
  }

 private:
  void declare_records(const std::vector<ast::File>& files) {
    std::map<std::string, SourcePos> seen;
    for (const auto& f : files) {
      for (const auto& d : f.types) {
        // size() counts bytes, which is the unit of the limit. The lower bound needs no test
        // because the parser does not produce empty names.
        if (d.name.size() > 256) {
          diag_.error(d.pos, "stable name must encode to 1..256 UTF-8 bytes");
          continue;
        }
        if (reserved_names().count(d.name) != 0) {
          diag_.error(d.pos, "'" + d.name + "' is a built-in type name");
          continue;
        }
        if (auto it = seen.find(d.name); it != seen.end()) {
          diag_.error(d.pos, "type " + d.name + " is already declared at " + where(it->second));
          continue;
        }
        // Refused declarations do not get this far, so later duplicates are reported against the
        // one that was accepted.
        seen.emplace(d.name, d.pos);
        // Held by pointer so that the Record keeps its address while the map grows and when the
        // Service is moved out; Type::record points at it.
        auto r = std::make_unique<Record>();
        r->name = d.name;
        r->pos = d.pos;
        r->file = f.path;
        r->kind = d.kind == ast::TypeDecl::Kind::structure ? Record::Kind::structure
                  : d.kind == ast::TypeDecl::Kind::tuple   ? Record::Kind::tuple
                                                           : Record::Kind::enumeration;
        s_.records.emplace(d.name, std::move(r));
      }
    }
  }

  // Finds the Record made from exactly this declaration. A refused duplicate shares its name with
  // the accepted one, so the position decides; without that test its fields would be added to the
  // other record.
  Record* record_for(const ast::TypeDecl& d) {
    auto it = s_.records.find(d.name);
    if (it == s_.records.end() || it->second->pos.file != d.pos.file || it->second->pos.line != d.pos.line ||
        it->second->pos.column != d.pos.column) {
      return nullptr;  // a refused duplicate
    }
    return it->second.get();
  }

  void define_record(const ast::TypeDecl& d) {
    Record* r = record_for(d);
    if (r == nullptr) return;
    if (d.align) {
      // A power of two has a single bit set: 8 & 7 is 0, but 12 & 11 is 8. Zero would pass that
      // test and is refused separately.
      if (*d.align == 0 || (*d.align & (*d.align - 1)) != 0) {
        diag_.error(d.pos, d.name + " minimum alignment is invalid: " + std::to_string(*d.align));
      }
      r->minimum_align = *d.align;
      r->expected_align = d.align;
    }
    // Stays empty when the description states no size, so "not stated" remains distinct from a
    // number.
    r->expected_size = d.size;
    if (r->is_enum()) {
      define_enum(d, *r);
      return;
    }
    std::set<std::string> names;
    for (const auto& f : d.fields) {
      if (f.name.size() > 256) diag_.error(f.pos, "field name must encode to 1..256 UTF-8 bytes");
      // A repeated name is reported and the field dropped, whereas a name that is too long is
      // reported and the field kept.
      if (!names.insert(f.name).second) {
        diag_.error(f.pos, "duplicate field " + f.name + " in " + d.name);
        continue;
      }
      Field field;
      field.name = f.name;
      field.pos = f.pos;
      field.expected_offset = f.offset;
      // May be null after an error inside type(). That is tolerable because run() then returns no
      // Service.
      field.type = type(f.type);
      r->fields.push_back(field);
    }
  }

  // Variants are checked against the range of the tag, so a bad tag ends the work on this enum
  // before any variant is looked at.
  void define_enum(const ast::TypeDecl& d, Record& r) {
    const auto tag = d.tag.form == ast::TypeRef::Form::name ? scalar_named(d.tag.name) : std::nullopt;
    if (!tag || !scalar_info(*tag).integer || d.tag.split) {
      diag_.error(d.tag.pos, "enum tag must be a fixed integer scalar");
      return;
    }
    r.tag = *tag;
    const ScalarInfo& info = scalar_info(*tag);
    const int bits = static_cast<int>(info.size * 8);
    std::set<std::string> names;
    std::set<int128> discriminants;
    for (const auto& v : d.variants) {
      if (v.name.size() > 256) diag_.error(v.pos, "variant name must encode to 1..256 UTF-8 bytes");
      if (!names.insert(v.name).second) {
        diag_.error(v.pos, "duplicate variant " + v.name + " in " + d.name);
        continue;
      }
      bool fits = true;
      // An i8 tag takes -128 to 127 and a u8 tag 0 to 255. The bounds are computed in int128,
      // where even 1 << 64 fits. A 128-bit tag is kept out because its bounds would not fit; for
      // i128 there is nothing to test, since each int128 value is valid.
      if (bits < 128) {
        const int128 one = 1;
        if (info.is_signed) {
          fits = v.discriminant >= -(one << (bits - 1)) && v.discriminant < (one << (bits - 1));
        } else {
          fits = v.discriminant >= 0 && v.discriminant < (one << bits);
        }
      } else if (!info.is_signed) {
        fits = v.discriminant >= 0;  // a u128 tag holds every non-negative value the parser accepts
      }
      if (!fits) {
        diag_.error(v.pos, std::string(info.is_signed ? "signed" : "unsigned") + " enum discriminant of " +
                               v.name + " is out of range for its " + info.name + " tag");
        continue;
      }
      // Comes after the range test, so a value that was refused there does not count as taken.
      if (!discriminants.insert(v.discriminant).second) {
        diag_.error(v.pos, "duplicate enum discriminant in " + d.name);
        continue;
      }
      Variant variant;
      variant.name = v.name;
      variant.discriminant = v.discriminant;
      variant.pos = v.pos;
      // A variant without a payload gets the unit type, so null here means that its payload failed
      // to resolve.
      variant.type = v.payload ? type(*v.payload) : s_.types.unit();
      r.variants.push_back(variant);
    }
  }

  // Returns nullptr (after reporting) for an unknown or malformed type.
  const Type* type(const ast::TypeRef& t) {
    // Filled in and interned by each branch that builds a type. The key must spell out everything
    // that sets one type apart from another, because types are compared by key or by interned
    // pointer further down.
    Type proto;
    switch (t.form) {
      case ast::TypeRef::Form::seq: {
        const Type* inner = type(t.inner.at(0));
        // The inner call has already reported the problem, so passing null on avoids a second
        // message for the same cause.
        if (inner == nullptr) return nullptr;
        proto.kind = Type::Kind::seq;
        proto.inner = inner;
        proto.key = seq_key(inner->key);
        return s_.types.intern(proto);
      }
      case ast::TypeRef::Form::padded: {
        const Type* inner = type(t.inner.at(0));
        if (inner == nullptr) return nullptr;
        proto.kind = Type::Kind::padded;
        proto.inner = inner;
        proto.padding = t.padding;
        proto.key = padded_key(inner->key, t.padding);
        return s_.types.intern(proto);
      }
      case ast::TypeRef::Form::name:
        break;
    }
    if (auto scalar = scalar_named(t.name)) {
      if (t.split && *scalar != Scalar::i64 && *scalar != Scalar::u64) {
        diag_.error(t.pos, "only i64 and u64 can be split");
        return nullptr;
      }
      proto.kind = Type::Kind::scalar;
      proto.scalar = *scalar;
      proto.split = t.split;
      // The split mark belongs to the key, so "u64" and "u64 split" stay two types.
      proto.key = t.name + (t.split ? " split" : "");
      return s_.types.intern(proto);
    }
    // Anything that is no scalar cannot be split, whether it is built in, a record or unknown, so
    // this comes before those lookups.
    if (t.split) {
      diag_.error(t.pos, "only i64 and u64 can be split");
      return nullptr;
    }
    if (t.name == "unit") return s_.types.unit();
    if (t.name == "string") {
      proto.kind = Type::Kind::string;
      proto.key = "string";
      return s_.types.intern(proto);
    }
    if (t.name == "PooledStr") {
      proto.kind = Type::Kind::pooled_str;
      proto.key = "PooledStr";
      return s_.types.intern(proto);
    }
    // Records were all declared beforehand, so a miss means that the name is unknown or its
    // declaration was refused.
    auto it = s_.records.find(t.name);
    if (it == s_.records.end()) {
      diag_.error(t.pos, "unknown type " + t.name);
      return nullptr;
    }
    return record_type(*it->second);
  }

  const Type* record_type(const Record& r) {
    Type proto;
    proto.kind = Type::Kind::record;
    proto.record = &r;
    proto.key = r.name;
    return s_.types.intern(proto);
  }

  // Unlike type(), this returns null without reporting; the callers word their own message.
  const Type* named_record(const std::string& name) {
    auto it = s_.records.find(name);
    return it == s_.records.end() ? nullptr : record_type(*it->second);
  }

  const Type* pooled_root(const Type* inner) {
    Type proto;
    proto.kind = Type::Kind::pooled_root;
    proto.inner = inner;
    proto.key = pooled_root_key(inner->key);
    return s_.types.intern(proto);
  }

  const Type* seq_of(const Type* inner) {
    Type proto;
    proto.kind = Type::Kind::seq;
    proto.inner = inner;
    proto.key = seq_key(inner->key);
    return s_.types.intern(proto);
  }

  // Builds the same keys as a written seq<u8>, so an export's item type matches one that comes
  // from a description.
  const Type* bytes() {
    Type u8;
    u8.kind = Type::Kind::scalar;
    u8.scalar = Scalar::u8;
    u8.key = "u8";
    return seq_of(s_.types.intern(u8));
  }

  void resolve_modules(const std::vector<ast::File>& files) {
    // Points into `files`, which the caller keeps alive for the whole run.
    std::vector<std::pair<const ast::Module*, std::string>> modules;
    std::map<std::string, SourcePos> seen;
    for (const auto& f : files) {
      for (const auto& m : f.modules) {
        if (auto it = seen.find(m.name); it != seen.end()) {
          diag_.error(m.pos, "module " + m.name + " is already declared at " + where(it->second));
          // The second module is skipped as a whole: a module cannot be continued in another block
          // or file.
          continue;
        }
        seen.emplace(m.name, m.pos);
        modules.emplace_back(&m, f.path);
      }
    }
    // Manifest order: modules by the bytes of their names.
    std::sort(modules.begin(), modules.end(),
              [](const auto& a, const auto& b) { return a.first->name < b.first->name; });
    for (const auto& [m, file] : modules) {
      Module mod;
      mod.name = m->name;
      mod.file = file;
      // Endpoints of all modules share one flat list and a module records its range. If the first
      // module has 3 endpoints, it gets first 0 and count 3, and the second starts at 3.
      mod.first = s_.endpoints.size();
      resolve_endpoints(*m);
      mod.count = s_.endpoints.size() - mod.first;
      s_.modules.push_back(mod);
    }
    // Numbered after all modules are in, so an index equals the endpoint's place in the sorted
    // manifest order.
    for (std::size_t i = 0; i < s_.endpoints.size(); ++i) s_.endpoints[i].index = i;
  }

  void resolve_endpoints(const ast::Module& m) {
    const std::size_t first = s_.endpoints.size();
    // Holds positions in s_.endpoints and not pointers, because appending to the list can move its
    // elements.
    std::map<std::string, std::size_t> by_name;
    // Runs parallel to the endpoints added from `first` on: accepted[i] belongs to
    // s_.endpoints[first + i]. Duplicates are left out of both, which keeps the two in step.
    std::vector<const ast::Endpoint*> accepted;
    for (const auto& e : m.endpoints) {
      if (by_name.count(e.name) != 0) {
        diag_.error(e.pos, "duplicate endpoint " + e.name + " in module " + m.name);
        continue;
      }
      Endpoint ep;
      ep.module = m.name;
      ep.name = e.name;
      ep.path = m.name + "::" + e.name;
      ep.pos = e.pos;
      // Relies on both enums giving the same numeric value to the same kind, so a change to one
      // has to be made in the other.
      ep.kind = static_cast<EndpointKind>(e.kind);
      std::set<std::string> arg_names;
      for (std::size_t i = 0; i < e.arguments.size(); ++i) {
        const auto& a = e.arguments[i];
        Argument arg;
        // An unnamed argument is named by its position among all arguments, so in "(id: u32,
        // string)" the second becomes "arg1". If another argument already has that name, the
        // duplicate test below reports it.
        arg.name = a.name.empty() ? "arg" + std::to_string(i) : a.name;
        if (!arg_names.insert(arg.name).second) diag_.error(a.pos, "duplicate argument " + arg.name);
        arg.type = type(a.type);
        ep.arguments.push_back(arg);
      }
      // Must come before the push_back, while size() is still the position that the new endpoint
      // will get.
      by_name.emplace(e.name, s_.endpoints.size());
      s_.endpoints.push_back(std::move(ep));
      accepted.push_back(&e);
    }
    // Second pass: message types, once every endpoint of the module is known (an export may name a
    // table declared after it).
    for (std::size_t i = 0; i < accepted.size(); ++i)
      messages(*accepted[i], s_.endpoints[first + i], by_name);
  }

  // Sets the message types by kind: a call has a single result, while the streams have an initial
  // message and an item type. It runs in the second pass because an export reads the finished
  // arguments of its table.
  void messages(const ast::Endpoint& e, Endpoint& ep, const std::map<std::string, std::size_t>& by_name) {
    switch (ep.kind) {
      case EndpointKind::call:
        ep.result = e.result ? type(*e.result) : s_.types.unit();
        return;
      case EndpointKind::event:
        ep.initial = s_.types.unit();
        ep.item = type(*e.result);
        return;
      case EndpointKind::table:
        table(e, ep);
        return;
      case EndpointKind::export_stream:
        ep.initial = s_.types.unit();
        ep.item = bytes();
        if (e.like) like(e, ep, by_name);
        return;
    }
  }

  // Derives both messages of a table stream from the declared page record. The initial message is
  // the whole page as a pooled root, and the items are pooled roots of the type of its `rows`
  // field. For a page with rows: seq<Row>, an item is therefore a pooled seq<Row>, not a single
  // Row.
  void table(const ast::Endpoint& e, Endpoint& ep) {
    const Type* options = named_record("TableStreamOptions");
    // Compares pointers, which works because interning gives equal types one object. A mismatch is
    // reported without returning, so that faults in the page show up in the same run.
    if (ep.arguments.empty() || options == nullptr || ep.arguments.front().type != options) {
      diag_.error(e.pos, "the first argument of table stream " + ep.name + " must be TableStreamOptions");
    }
    const Type* page = type(*e.result);
    if (page == nullptr) return;
    // A tuple passes this test but fails at the next one, since its fields are named by number and
    // none is called "rows".
    if (page->kind != Type::Kind::record || page->record->is_enum()) {
      diag_.error(e.result->pos, "the page of table stream " + ep.name + " must be a struct");
      return;
    }
    const Type* row = nullptr;
    const Type* total = nullptr;
    // The fields are complete here because run() defines the records of all files before it turns
    // to modules. A field whose type failed is null and is treated like a missing one.
    for (const auto& f : page->record->fields) {
      if (f.name == "rows") row = f.type;
      if (f.name == "total") total = f.type;
    }
    if (row == nullptr || row->kind != Type::Kind::seq || row->inner->kind != Type::Kind::record) {
      diag_.error(e.result->pos, "page " + page->key + " must have a field rows: seq<Row> of a record");
      return;
    }
    // Comparing keys demands this exact form: a plain u32 or padded(u32, 8) is refused.
    if (total == nullptr || total->key != padded_key("u32", 4)) {
      diag_.error(e.result->pos, "page " + page->key + " must have a field total: padded(u32, 4)");
      return;
    }
    ep.initial = pooled_root(page);
    ep.item = pooled_root(row);
  }

  // Completes an export that names a table stream: it takes over the table's arguments and adds
  // the export format at the end. The table must belong to the same module, because by_name holds
  // just that module's endpoints.
  void like(const ast::Endpoint& e, Endpoint& ep, const std::map<std::string, std::size_t>& by_name) {
    auto it = by_name.find(*e.like);
    if (it == by_name.end() || s_.endpoints[it->second].kind != EndpointKind::table) {
      diag_.error(e.like_pos, *e.like + " is not a table stream of module " + ep.module);
      return;
    }
    // Reported without returning, so a missing format type can still be found. For a table
    // "articles" the export must be "articles_export".
    if (ep.name != *e.like + "_export") {
      diag_.error(e.pos, "the export of table stream " + *e.like + " must be named " + *e.like + "_export");
    }
    const Type* format = named_record("TableExportFormat");
    if (format == nullptr) {
      diag_.error(e.pos, "TableExportFormat is not declared");
      return;
    }
    // The parser reads no argument list after "like", so this assignment overwrites nothing. The
    // table's TableStreamOptions argument comes along in first place.
    ep.arguments = s_.endpoints[it->second].arguments;
    Argument last;
    last.name = "format";
    // Avoids a clash with an argument that the table already has: if one is called "format", the
    // added one is named "export_format".
    for (const auto& a : ep.arguments) {
      if (a.name == last.name) last.name = "export_format";
    }
    last.type = format;
    ep.arguments.push_back(last);
  }

  void resolve_permissions(const std::vector<ast::File>& files) {
    // Every dotted name is either a container (area, group) or a flag, never both, and never twice.
    std::map<std::string, bool> is_container;
    // Registers a dotted name. A container may be claimed again as a container, since several
    // groups can share an area: "a.b: x;" and "a.c: y;" both claim "a". Any other repeat is an
    // error, such as a flag "b" directly under "a" when "a.b" is already a group. emplace() leaves
    // the first entry in place, so later claims are judged against it.
    auto claim = [&](const std::string& dotted, bool container, const SourcePos& pos) {
      auto [it, fresh] = is_container.emplace(dotted, container);
      if (!fresh && (!container || !it->second))
        diag_.error(pos, "permission " + dotted + " is declared twice");
    };
    for (const auto& f : files) {
      for (const auto& g : f.permissions) {
        std::string dotted;
        // Claims each prefix of the path in turn, so [a, b] claims "a" and then "a.b". Afterwards
        // `dotted` holds the full path, to which the flags are attached.
        for (const auto& part : g.path) {
          dotted += (dotted.empty() ? "" : ".") + part;
          claim(dotted, true, g.pos);
        }
        for (const auto& flag : g.flags) {
          std::string name = dotted;
          name += ".";
          name += flag;
          claim(name, false, g.pos);
        }
        // Stored even after a clash, because run() withholds the Service once something has been
        // reported.
        s_.permissions.push_back(PermissionGroup{g.path, g.flags, f.path});
      }
    }
  }

  Diagnostics& diag_;
  // Filled step by step and moved out at the end of run(), so a Resolver is good for one run.
  Service s_;
};

}  // namespace

std::optional<Service> resolve(const std::vector<ast::File>& files, Diagnostics& diagnostics) {
  Resolver r(diagnostics);
  return r.run(files);
}

}  // namespace servicec
