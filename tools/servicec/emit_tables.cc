/*
 * Writes the service as three JSON files: the manifest of modules and endpoints, the laid-out
 * records, and the codecs with their blobs. type_json and record_json turn resolved types into
 * JSON values, and codec_ref links an endpoint's types to entries of the codec list by name. Sizes
 * and offsets are copied as they stand, so layout has to run first. The ordered JSON type keeps
 * keys in the order they are assigned, so moving an assignment changes the files.
 */
#include <nlohmann/json.hpp>

#include "emit.h"
#include "naming.h"

namespace servicec {
namespace {

using Json = nlohmann::ordered_json;

// Nested types are written out in full, each with its own size and alignment. A seq of u32 has
// size 16 and alignment 8, and its element object has 4 and 4.
Json type_json(const Type& t) {
  Json j;
  switch (t.kind) {
    case Type::Kind::unit:
      j["kind"] = "unit";
      break;
    case Type::Kind::scalar:
      j["kind"] = "scalar";
      j["scalar"] = scalar_info(t.scalar).name;
      j["split"] = t.split;
      break;
    case Type::Kind::string:
      j["kind"] = "string";
      break;
    case Type::Kind::seq:
      j["kind"] = "seq";
      j["element"] = type_json(*t.inner);
      break;
    case Type::Kind::padded:
      j["kind"] = "padded";
      j["value"] = type_json(*t.inner);
      j["padding"] = t.padding;
      break;
    case Type::Kind::pooled_str:
      j["kind"] = "pooledStr";
      break;
    case Type::Kind::record:
      // Only the name is written, not the members. This ends the recursion for records that reach
      // themselves through a seq; the members are in types.json.
      j["kind"] = "record";
      j["name"] = t.record->name;
      break;
    case Type::Kind::pooled_root:
      j["kind"] = "pooledRoot";
      j["root"] = type_json(*t.inner);
      break;
  }
  j["size"] = t.size;
  j["alignment"] = t.align;
  return j;
}

Json record_json(const Record& r) {
  Json j;
  j["name"] = r.name;
  j["kind"] = r.kind == Record::Kind::structure ? "struct" : r.kind == Record::Kind::tuple ? "tuple" : "enum";
  j["size"] = r.size;
  j["alignment"] = r.align;
  j["minimumAlignment"] = r.minimum_align;
  if (r.is_enum()) {
    j["tag"] = scalar_info(r.tag).name;
    j["tagOffset"] = r.tag_offset;
    j["payloadOffset"] = r.payload_offset;
    // Starting from an explicit array makes an enum without variants come out as [] instead of
    // null.
    Json variants = Json::array();
    for (const auto& v : r.variants) {
      // The discriminant is written as text because it is 128 bits wide and the library's integers
      // hold 64.
      variants.push_back(
          {{"name", v.name}, {"discriminant", decimal_text(v.discriminant)}, {"type", type_json(*v.type)}});
    }
    j["variants"] = variants;
  } else {
    Json fields = Json::array();
    for (const auto& f : r.fields) {
      fields.push_back({{"name", f.name}, {"offset", f.offset}, {"type", type_json(*f.type)}});
    }
    j["fields"] = fields;
  }
  return j;
}

// Gives JSON null for a missing type or unit, which carry no codec, and otherwise the name under
// which codecs.json lists the codec.
Json codec_ref(const Catalog& c, const Type* t) {
  if (t == nullptr || t->kind == Type::Kind::unit) return nullptr;
  return codec_name(*c.codecs.at(c.codec_of(t)).root);
}

std::string dump(const Json& j) { return j.dump(2) + "\n"; }

}  // namespace

void emit_tables(const Service& s, const Catalog& c, const ServiceConstants& k, OutputSet& out) {
  const std::string source = s.source_folder + "/*.svc";
  Json manifest;
  manifest["generated"] = generated_line(source);
  manifest["protocolMajor"] = k.protocol_major;
  manifest["protocolMinor"] = k.protocol_minor;
  manifest["serializationRevision"] = k.serialization_revision;
  manifest["serviceName"] = s.name;
  manifest["fingerprint"] = c.fingerprint;
  Json modules = Json::array();
  for (const auto& m : s.modules)
    modules.push_back({{"name", m.name}, {"first", m.first}, {"count", m.count}});
  manifest["modules"] = modules;
  Json endpoints = Json::array();
  for (const auto& e : s.endpoints) {
    // Contracts are looked up by manifest index, so they must be in the same order as the
    // endpoints; an index past the end throws.
    const Contract& ct = c.contracts.at(e.index);
    Json j;
    j["index"] = e.index;
    j["path"] = e.path;
    j["module"] = e.module;
    j["method"] = e.name;
    j["kind"] = kind_text(e.kind);
    j["registryKind"] = e.kind == EndpointKind::event ? "event-subscription" : "function";
    j["stableId"] = ct.stable_id;
    j["requestHash"] = ct.request_hash;
    j["signatureHash"] = ct.signature_hash;
    Json args = Json::array();
    for (const auto& a : e.arguments) {
      args.push_back({{"name", a.name}, {"codec", codec_ref(c, a.type)}, {"type", type_json(*a.type)}});
    }
    j["arguments"] = args;
    // The types used in the chosen branch must be set, because type_json dereferences them: a call
    // without a result needs the unit type, not a null pointer.
    if (e.kind == EndpointKind::call) {
      j["result"] = {{"codec", codec_ref(c, e.result)}, {"type", type_json(*e.result)}};
    } else {
      j["initial"] = {{"codec", codec_ref(c, e.initial)}, {"type", type_json(*e.initial)}};
      j["item"] = {{"codec", codec_ref(c, e.item)}, {"type", type_json(*e.item)}};
    }
    endpoints.push_back(j);
  }
  manifest["endpoints"] = endpoints;
  out["server/generated/service.json"] = dump(manifest);

  Json types;
  types["generated"] = generated_line(source);
  Json records = Json::array();
  for (const auto& [name, r] : s.records) records.push_back(record_json(*r));
  types["records"] = records;
  out["server/generated/types.json"] = dump(types);

  Json codecs;
  codecs["generated"] = generated_line(source);
  Json list = Json::array();
  for (const auto& codec : c.codecs) {
    list.push_back(
        {{"name", codec_name(*codec.root)}, {"root", type_json(*codec.root)}, {"blob", base64(codec.blob)}});
  }
  codecs["codecs"] = list;
  out["server/generated/codecs.json"] = dump(codecs);
}

}  // namespace servicec
