/*
 * Builds the catalog of endpoints, types and codecs from JSON layout tables. load_catalog_folder
 * reads the files, load_catalog walks the endpoints, and Builder turns their type expressions into
 * flatweave layouts. Sizes, alignments and offsets are computed afresh and compared with those the
 * tables state, so a disagreement stops the load instead of misreading messages later. Named
 * records are kept in the catalog's `types`, which lets them refer to themselves and be shared
 * between endpoints and codecs. Broken tables are reported as CatalogError.
 */
#include "service/catalog.h"

#include <fstream>
#include <set>

namespace peer::service {

using nlohmann::json;
namespace fw = flatweave;

namespace {

// Being noreturn, it can close functions that otherwise return a value, such as kind_of.
[[noreturn]] void bad(const std::string& message) { throw CatalogError{message}; }

const std::map<std::string, fw::Scalar>& scalar_names() {
  static const std::map<std::string, fw::Scalar> names = {
      {"u8", fw::Scalar::u8},        {"i8", fw::Scalar::i8},         {"u16", fw::Scalar::u16},
      {"i16", fw::Scalar::i16},      {"u32", fw::Scalar::u32},       {"i32", fw::Scalar::i32},
      {"u64", fw::Scalar::u64},      {"i64", fw::Scalar::i64},       {"u128", fw::Scalar::u128},
      {"i128", fw::Scalar::i128},    {"f32", fw::Scalar::f32},       {"f64", fw::Scalar::f64},
      {"bool", fw::Scalar::boolean}, {"char", fw::Scalar::character}};
  return names;
}

// Builds layouts from the tables' type expressions, laying records out on first use and checking
// every size, alignment and offset against the tables.
class Builder {
 public:
  Builder(Catalog& catalog, const json& records) : catalog_(catalog) {
    // Stores addresses inside the caller's JSON, which must outlive the builder. If a name
    // repeats, the last record wins.
    for (const json& r : records) records_[r.at("name").get<std::string>()] = &r;
  }

  const fw::Layout* type(const json& t) {
    const fw::Layout* l = build(t);
    // A struct reached again through its own fields is still incomplete and has no final size to
    // compare. Its own declaration is checked once it has been defined.
    if (l->complete) check(t, l);
    return l;
  }

 private:
  static void check(const json& t, const fw::Layout* l) {
    // The figures are optional; an expression that states none passes unchecked.
    if (t.contains("size") && t["size"].get<std::uint64_t>() != l->size) {
      bad("type " + t.dump() + " size differs: laid out " + std::to_string(l->size));
    }
    if (t.contains("alignment") && t["alignment"].get<std::uint64_t>() != l->alignment) {
      bad("type " + t.dump() + " alignment differs: laid out " + std::to_string(l->alignment));
    }
  }

  const fw::Layout* build(const json& t) {
    fw::Registry& r = *catalog_.registry;
    const std::string kind = t.at("kind").get<std::string>();
    if (kind == "unit") return r.unit();
    if (kind == "string") return r.string_ref();
    if (kind == "pooledStr") return r.pooled_str();
    // Nested expressions go back through type() rather than build(), so inner layouts are checked
    // as well.
    if (kind == "seq") return r.slice_ref(type(t.at("element")));
    if (kind == "padded") return r.padded(type(t.at("value")), t.at("padding").get<std::uint64_t>());
    if (kind == "pooledRoot") return r.pooled_root(type(t.at("root")));
    if (kind == "record") return named(t.at("name").get<std::string>());
    if (kind == "scalar") {
      const auto it = scalar_names().find(t.at("scalar").get<std::string>());
      if (it == scalar_names().end()) bad("unknown scalar " + t.dump());
      return r.scalar(it->second, t.value("split", false));
    }
    bad("unknown type expression " + t.dump());
  }

  const fw::Layout* named(const std::string& name) {
    // May return a struct whose fields are still being laid out.
    if (const auto it = catalog_.types.find(name); it != catalog_.types.end()) return it->second;
    const auto decl = records_.find(name);
    if (decl == records_.end()) bad("unknown record " + name);
    const json& d = *decl->second;
    const std::string kind = d.at("kind").get<std::string>();
    const std::uint64_t minimum = d.value("minimumAlignment", std::uint64_t{1});
    const fw::Layout* result = nullptr;
    if (kind == "struct" || kind == "tuple") {
      fw::Layout* declared = catalog_.registry->declare_struct(name);
      // Entered before the fields are visited. A struct "Tree" with a field that is a seq of
      // "Tree" then finds this entry, where it would otherwise recurse without end.
      catalog_.types[name] = declared;
      std::vector<std::pair<std::string, const fw::Layout*>> fields;
      for (const json& f : d.at("fields"))
        fields.emplace_back(f.at("name").get<std::string>(), type(f.at("type")));
      catalog_.registry->define_struct(declared, fields, minimum);
      // Fields are paired by position, so the layout must keep the order of the tables.
      for (std::size_t i = 0; i < declared->fields.size(); ++i) {
        const json& f = d["fields"][i];
        if (f.contains("offset") && f["offset"].get<std::uint64_t>() != declared->fields[i].offset) {
          bad(name + "." + declared->fields[i].name + " offset differs from the tables");
        }
      }
      result = declared;
    } else if (kind == "enum") {
      const auto tag = scalar_names().find(d.at("tag").get<std::string>());
      if (tag == scalar_names().end()) bad(name + " tag is not a scalar");
      std::vector<std::pair<std::string, std::pair<std::int64_t, const fw::Layout*>>> variants;
      for (const json& v : d.at("variants")) {
        const json& disc = v.at("discriminant");
        // A discriminant may be a number or decimal text. For text that is no number or does not
        // fit, stoll throws a std::logic_error, which load_catalog turns into a CatalogError.
        const std::int64_t value =
            disc.is_string() ? std::stoll(disc.get<std::string>()) : disc.get<std::int64_t>();
        variants.push_back({v.at("name").get<std::string>(), {value, type(v.at("type"))}});
      }
      result = catalog_.registry->enumeration(name, tag->second, variants, minimum);
      catalog_.types[name] = result;
      if (d.contains("payloadOffset") && d["payloadOffset"].get<std::uint64_t>() != result->payload_offset) {
        bad(name + " payload offset differs from the tables");
      }
    } else {
      bad("record " + name + " has unknown kind " + kind);
    }
    // These are the figures of the declaration itself; type() compares the ones on an expression
    // that refers to it.
    if (d.contains("size") && d["size"].get<std::uint64_t>() != result->size)
      bad(name + " size differs from the tables");
    if (d.contains("alignment") && d["alignment"].get<std::uint64_t>() != result->alignment) {
      bad(name + " alignment differs from the tables");
    }
    return result;
  }

  Catalog& catalog_;
  std::map<std::string, const json*> records_;
};

EndpointKind kind_of(const std::string& text) {
  if (text == "call") return EndpointKind::call;
  if (text == "table") return EndpointKind::table;
  if (text == "export") return EndpointKind::export_stream;
  if (text == "event") return EndpointKind::event;
  bad("unknown endpoint kind " + text);
}

}  // namespace

// The map holds addresses of elements of `endpoints`, so it is rebuilt from empty and must be
// built again after a change that moves them. If a path repeats, the last endpoint wins.
void index_catalog(Catalog& catalog) {
  catalog.by_path.clear();
  for (const Endpoint& e : catalog.endpoints) catalog.by_path[e.path] = &e;
}

std::unique_ptr<Catalog> load_catalog(const json& service, const json& types) {
  auto catalog = std::make_unique<Catalog>();
  try {
    catalog->protocol_major = service.at("protocolMajor").get<int>();
    catalog->protocol_minor = service.at("protocolMinor").get<int>();
    catalog->serialization_revision = service.at("serializationRevision").get<std::string>();
    catalog->service_name = service.at("serviceName").get<std::string>();
    catalog->fingerprint = service.at("fingerprint").get<std::string>();
    Builder builder(*catalog, types.at("records"));
    std::set<std::string> signatures;
    for (const json& e : service.at("endpoints")) {
      Endpoint endpoint;
      endpoint.index = catalog->endpoints.size();
      // An index the tables state must equal the position: the third endpoint may say 2 and
      // nothing else.
      if (e.contains("index") && e["index"].get<std::size_t>() != endpoint.index)
        bad("endpoints are out of order");
      endpoint.module = e.at("module").get<std::string>();
      endpoint.method = e.at("method").get<std::string>();
      endpoint.path = endpoint.module + "::" + endpoint.method;
      endpoint.kind = kind_of(e.at("kind").get<std::string>());
      endpoint.stable_id = e.at("stableId").get<std::string>();
      endpoint.request_hash = e.at("requestHash").get<std::string>();
      endpoint.signature_hash = e.at("signatureHash").get<std::string>();
      // insert reports false in `second` when the hash is already in the set.
      if (!signatures.insert(endpoint.signature_hash).second)
        bad(endpoint.path + " repeats a signature hash");
      for (const json& a : e.at("arguments")) {
        endpoint.arguments.push_back(builder.type(a.at("type")));
        endpoint.argument_names.push_back(a.value("name", std::string()));
      }
      // A call has one result. The other kinds have an initial message, kept in `result`, and a
      // type for the items that follow.
      if (endpoint.kind == EndpointKind::call) {
        endpoint.result = builder.type(e.at("result").at("type"));
      } else {
        endpoint.result = builder.type(e.at("initial").at("type"));
        endpoint.item = builder.type(e.at("item").at("type"));
      }
      if (endpoint.kind == EndpointKind::table) {
        // Follows a table's item from pooled root to slice to row. A null `items` stands for an
        // item that is no pooled root, and the test below refuses it before its kind is read.
        const fw::Layout* items =
            endpoint.item->kind == fw::Kind::pooled_root ? endpoint.item->target : nullptr;
        if (items == nullptr || items->kind != fw::Kind::slice_ref ||
            endpoint.result->kind != fw::Kind::pooled_root) {
          bad(endpoint.path + " table stream messages are not pooled roots of a page and of rows");
        }
        endpoint.row = items->target;
      }
      catalog->endpoints.push_back(std::move(endpoint));
    }
  } catch (const json::exception& e) {
    bad(std::string("layout tables are malformed: ") + e.what());
  } catch (const fw::LayoutError& e) {
    bad("layout tables break a layout rule: " + e.message);
  } catch (const std::logic_error& e) {
    bad(std::string("layout tables hold a bad number: ") + e.what());
  }
  // Waits until the loop is done, since push_back may move the endpoints. Returning the unique_ptr
  // leaves the catalog where it is, so the addresses stay good.
  index_catalog(*catalog);
  return catalog;
}

namespace {

json read_json(const std::string& path) {
  std::ifstream in(path);
  if (!in) bad("cannot open layout tables " + path);
  // The false turns off parse exceptions; a failure comes back as a discarded value instead.
  json document = json::parse(in, nullptr, false);
  if (document.is_discarded()) bad("layout tables " + path + " are not JSON");
  return document;
}

}  // namespace

std::unique_ptr<Catalog> load_catalog_folder(const std::string& folder) {
  // Held in a local because the second builder below points into it; the service tables can be a
  // temporary, as load_catalog copies what it needs from them.
  const json types = read_json(folder + "/types.json");
  auto catalog = load_catalog(read_json(folder + "/service.json"), types);
  const std::string codecs = folder + "/codecs.json";
  // The codec file is optional: without it `codecs` stays as load_catalog left it, but a file that
  // is there and malformed fails the load.
  if (std::ifstream(codecs).good()) {
    try {
      // Works on the same catalog, so records already laid out for the endpoints are found in
      // `types` and not built twice.
      Builder builder(*catalog, types.at("records"));
      const json table = read_json(codecs);
      for (const json& c : table.at("codecs")) {
        catalog->codecs[c.at("name").get<std::string>()] = builder.type(c.at("root"));
      }
    } catch (const json::exception& e) {
      bad(std::string("codec table is malformed: ") + e.what());
    } catch (const fw::LayoutError& e) {
      bad("codec table breaks a layout rule: " + e.message);
    }
  }
  return catalog;
}

}  // namespace peer::service
