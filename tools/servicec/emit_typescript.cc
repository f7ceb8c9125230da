#include <set>

#include "code_writer.h"
#include "emit.h"
#include "naming.h"

namespace servicec {
namespace {

constexpr const char* kWaiver =
    "/* eslint-disable -- generated from the service description; lint rules do not apply */";

void header(CodeWriter& w, const std::string& source) {
  w.line(generated_line(source));
  w.line(kWaiver);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

void emit_manifest(const Service& s, const Catalog& c, const ServiceConstants& k, OutputSet& out) {
  CodeWriter w;
  header(w, s.source_folder + "/*.svc");
  w.blank();
  w.line("/** The identity of one endpoint in the service manifest. */");
  w.open("export interface EndpointContract {");
  w.line("readonly stableId: string;");
  w.line("readonly requestHash: string;");
  w.line("readonly signatureHash: string;");
  w.close("}");
  w.blank();
  w.line(
      "/** The compatibility fields of the client hello and one contract per endpoint, keyed by signature "
      "hash. */");
  w.open("export interface ServiceManifest {");
  w.line("readonly protocolMajor: number;");
  w.line("readonly protocolMinor: number;");
  w.line("readonly serializationRevision: string;");
  w.line("readonly serviceName: string;");
  w.line("readonly fingerprint: string;");
  w.line("readonly endpoints: Readonly<Record<string, EndpointContract>>;");
  w.close("}");
  w.blank();
  w.line("/** The service manifest; its endpoints are in manifest order. */");
  w.open("export const serviceManifest: ServiceManifest = Object.freeze({");
  w.set("major", std::to_string(k.protocol_major)).set("minor", std::to_string(k.protocol_minor));
  w.set("revision", quoted(k.serialization_revision))
      .set("service", quoted(s.name))
      .set("fingerprint", quoted(c.fingerprint));
  w.line("protocolMajor: {{major}},");
  w.line("protocolMinor: {{minor}},");
  w.line("serializationRevision: {{revision}},");
  w.line("serviceName: {{service}},");
  w.line("fingerprint: {{fingerprint}},");
  w.open("endpoints: Object.freeze({");
  for (const auto& ct : c.contracts) {
    w.set("sig", ct.signature_hash).set("id", ct.stable_id).set("req", ct.request_hash);
    w.line(
        R"("{{sig}}": Object.freeze({ stableId: "{{id}}", requestHash: "{{req}}", signatureHash: "{{sig}}" }),)");
  }
  w.close("}),");
  w.close("});");
  out["src/tavix-api/manifest.ts"] = w.text();
}

void emit_endpoint_catalog(const Service& s, const Catalog& c, OutputSet& out) {
  CodeWriter w;
  header(w, s.source_folder + "/*.svc");
  w.blank();
  w.line(
      "/** How an endpoint is called: one response, a table stream, an export stream or an event "
      "subscription. */");
  w.line(R"(export type EndpointKindName = "call" | "table" | "export" | "event";)");
  w.blank();
  w.line("/** One endpoint of the service, in manifest order. */");
  w.open("export interface EndpointEntry {");
  w.line("readonly index: number;");
  w.line("readonly stableId: string;");
  w.line("readonly signatureHash: string;");
  w.line("readonly module: string;");
  w.line("readonly name: string;");
  w.line("readonly path: string;");
  w.line("readonly endpointKind: EndpointKindName;");
  w.line(R"(readonly kind: "function" | "event-subscription";)");
  w.line("readonly unitResult: boolean;");
  w.close("}");
  w.blank();
  w.line("/** Every endpoint of the service in manifest order: the index is the position. */");
  w.open("export const endpointCatalog: readonly EndpointEntry[] = Object.freeze([");
  for (const auto& e : s.endpoints) {
    w.set("index", std::to_string(e.index)).set("id", c.contracts.at(e.index).stable_id);
    w.set("sig", c.contracts.at(e.index).signature_hash).set("module", e.module).set("name", e.name);
    w.set("ekind", kind_text(e.kind));
    w.set("kind", e.kind == EndpointKind::event ? "event-subscription" : "function");
    w.set("unit", e.kind == EndpointKind::call && e.result->kind == Type::Kind::unit ? "true" : "false");
    w.line(
        R"(Object.freeze({ index: {{index}}, stableId: "{{id}}", signatureHash: "{{sig}}", module: "{{module}}", name: "{{name}}", path: "{{module}}::{{name}}", endpointKind: "{{ekind}}", kind: "{{kind}}", unitResult: {{unit}} }),)");
  }
  w.close("]);");
  out["src/tavix-api/endpointCatalog.ts"] = w.text();
}

void emit_blobs(const Service& s, const Catalog& c, OutputSet& out) {
  CodeWriter w;
  header(w, s.source_folder + "/*.svc");
  w.blank();
  w.open("function bytes(base64: string): Uint8Array {");
  w.line("return Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));");
  w.close("}");
  w.blank();
  w.line("/** The server's TypeLayout blob of every codec (little-endian), by codec name. */");
  w.open("export const typeLayoutBlobs = Object.freeze({");
  for (const auto& codec : c.codecs) {
    w.set("name", codec_name(*codec.root)).set("blob", base64(codec.blob));
    w.line(R"({{name}}: bytes("{{blob}}"),)");
  }
  w.close("});");
  w.blank();
  w.line("export type CodecName = keyof typeof typeLayoutBlobs;");
  out["src/tavix-api/typeLayoutBlobs.ts"] = w.text();
}

void emit_types(const Service& s, OutputSet& out) {
  CodeWriter w;
  header(w, s.source_folder + "/*.svc");
  w.line(
      R"(import type { EnumView, PooledStr, SequenceView, SplitInt64, Utf8ViewImpl } from "@vantrel/flatweave";)");
  w.blank();
  w.line("export type { SplitInt64 };");
  for (const auto& [name, r] : s.records) {
    w.blank();
    w.set("name", name_of(NameKind::record_type, name)).set("file", r->file);
    w.line("/** {{name}} as written ({{file}}). */");
    if (r->is_enum()) {
      w.line("export type {{name}} =");
      for (std::size_t i = 0; i < r->variants.size(); ++i) {
        const Variant& v = r->variants[i];
        w.set("variant", v.name)
            .set("value", ts_value_type(*v.type))
            .set("end", i + 1 == r->variants.size() ? ";" : "");
        if (v.type->kind == Type::Kind::unit) {
          w.line(R"(  | { readonly variant: "{{variant}}" }{{end}})");
        } else {
          w.line(R"(  | { readonly variant: "{{variant}}"; readonly value: {{value}} }{{end}})");
        }
      }
      if (r->variants.empty()) w.line("  never;");
      continue;
    }
    w.open("export interface {{name}} {");
    for (const auto& f : r->fields) {
      w.set("key", property_key(f.name)).set("type", ts_value_type(*f.type));
      w.line("readonly {{key}}: {{type}};");
    }
    w.close("}");
  }
  for (const auto& [name, r] : s.records) {
    w.blank();
    w.set("name", name).set("view", view_name(name));
    w.line("/** {{name}} as read: a lazy view over the received message. */");
    if (r->is_enum()) {
      std::string payloads;
      std::set<std::string> seen;
      for (const auto& v : r->variants) {
        if (v.type->kind == Type::Kind::unit) continue;
        const std::string t = ts_view_type(*v.type);
        if (seen.insert(t).second) payloads += (payloads.empty() ? "" : " | ") + t;
      }
      w.set("payloads", payloads.empty() ? "never" : payloads);
      w.line("export type {{view}} = EnumView<{{payloads}}>;");
      continue;
    }
    w.open("export interface {{view}} {");
    for (const auto& f : r->fields) {
      w.set("key", property_key(f.name)).set("type", ts_view_type(*f.type));
      w.line("readonly {{key}}: {{type}};");
    }
    w.close("}");
  }
  out["src/tavix-api/types.ts"] = w.text();
}

// Inside declareSchemas records are named through lazy nodes and share one string node; at a codec's
// root (`in_graph` false) they are taken from the graph directly.
std::string schema_expr(const Type& t, bool in_graph = true) {
  switch (t.kind) {
    case Type::Kind::unit:
      return "unit";
    case Type::Kind::scalar:
      if (t.split) return std::string(scalar_info(t.scalar).name) + "Split";
      return std::string("scalars.") + scalar_info(t.scalar).name;
    case Type::Kind::string:
      return in_graph ? "str" : "stringRef(\"little\")";
    case Type::Kind::seq:
      return "sliceRef(" + schema_expr(*t.inner, in_graph) + ", \"little\")";
    case Type::Kind::padded:
      return "padded(" + schema_expr(*t.inner, in_graph) + ", " + std::to_string(t.padding) + ")";
    case Type::Kind::pooled_str:
      return "schemas.PooledStr";
    case Type::Kind::record:
      return in_graph ? "ref(\"" + t.record->name + "\")" : "schemas." + t.record->name;
    case Type::Kind::pooled_root:
      return "pooledRoot(\"PooledRoot\", " + schema_expr(*t.inner, in_graph) + ")";
  }
  return "unit";
}

void emit_schemas(const Service& s, const Catalog& c, OutputSet& out) {
  CodeWriter w;
  header(w, s.source_folder + "/*.svc");
  w.line(
      R"(import { enumType, lazy, padded, pooledRoot, pooledStr, scalars, sliceRef, stringRef, structType, unit } from "@vantrel/flatweave";)");
  w.line(R"(import type { ScalarType, SchemaType } from "@vantrel/flatweave";)");
  w.line(R"(import type { CodecName } from "./typeLayoutBlobs";)");
  w.blank();
  bool any_split = false;
  for (const char* scalar : {"i64", "u64"}) {
    bool used = false;
    for (const auto& [n, r] : s.records) {
      for (const auto& f : r->fields)
        used = used || f.type->key.find(std::string(scalar) + " split") != std::string::npos;
    }
    if (!used) continue;
    if (!any_split) w.line("// The split entries exist on every 64-bit integer of the catalogue.");
    any_split = true;
    w.set("scalar", scalar).line("const {{scalar}}Split = scalars.{{scalar}}.split as ScalarType;");
  }
  if (any_split) w.blank();
  w.line("/** Every record of the service, plus the library's pooled string. */");
  w.open("export interface Schemas {");
  w.line("readonly PooledStr: SchemaType;");
  for (const auto& [name, r] : s.records) w.set("name", name).line("readonly {{name}}: SchemaType;");
  w.close("}");
  w.blank();
  w.line(
      "/** A fresh schema graph of the service: each record is declared on first use, members through lazy. "
      "*/");
  w.open("export function declareSchemas(): Schemas {");
  w.line("const made = new Map<keyof Schemas, SchemaType>();");
  w.open("const once = (name: keyof Schemas, make: () => SchemaType): SchemaType => {");
  w.line("let node = made.get(name);");
  w.open("if (node === undefined) {");
  w.line("node = make();");
  w.line("made.set(name, node);");
  w.close("}");
  w.line("return node;");
  w.close("};");
  w.line("const ref = (name: keyof Schemas): SchemaType => lazy(() => schemas[name]);");
  w.line(R"(const str = stringRef("little");)");
  w.open("const schemas: Schemas = Object.freeze({");
  w.open("get PooledStr() {");
  w.line(R"(return once("PooledStr", pooledStr);)");
  w.close("},");
  for (const auto& [name, r] : s.records) {
    w.set("name", name).set("align", std::to_string(r->minimum_align));
    w.open("get {{name}}() {");
    if (r->is_enum()) {
      w.set("tag", std::string("scalars.") + scalar_info(r->tag).name);
      w.open(R"(return once("{{name}}", () => enumType("{{name}}", {{tag}}, {)");
      for (const auto& v : r->variants) {
        w.set("variant", property_key(v.name))
            .set("disc", decimal_text(v.discriminant))
            .set("type", schema_expr(*v.type));
        const bool safe = v.discriminant < (static_cast<int128>(1) << 53) &&
                          v.discriminant > -(static_cast<int128>(1) << 53);
        w.line(std::string("{{variant}}: { discriminant: ") + (safe ? "{{disc}}" : "{{disc}}n") +
               ", type: {{type}} },");
      }
      w.close("}, { minimumAlignment: {{align}} }));");
    } else {
      w.open(R"(return once("{{name}}", () => structType("{{name}}", {)");
      for (const auto& f : r->fields) {
        w.set("field", property_key(f.name)).set("type", schema_expr(*f.type));
        w.line("{{field}}: {{type}},");
      }
      w.close("}, { minimumAlignment: {{align}} }));");
    }
    w.close("},");
  }
  w.close("});");
  w.line("return schemas;");
  w.close("}");
  w.blank();
  w.line("/** The root schema of every codec, declared in the given graph. */");
  w.open(
      "export const codecRoots: Readonly<Record<CodecName, (schemas: Schemas) => SchemaType>> = "
      "Object.freeze({");
  for (const auto& codec : c.codecs) {
    w.set("name", codec_name(*codec.root)).set("expr", schema_expr(*codec.root, false));
    w.line("{{name}}: (schemas) => {{expr}},");
  }
  w.close("});");
  std::string text = w.text();
  out["src/tavix-api/schemas.ts"] = text;
}

void emit_codecs(const Service& s, const Catalog& c, OutputSet& out) {
  CodeWriter w;
  header(w, s.source_folder + "/*.svc");
  w.line(R"(import { compileParser } from "@vantrel/flatweave";)");
  w.line(R"(import { createParserCodec } from "@vantrel/tavix";)");
  w.line(R"(import { codecRoots, declareSchemas } from "./schemas";)");
  w.line(R"(import { typeLayoutBlobs } from "./typeLayoutBlobs";)");
  w.line(R"(import type { CodecName } from "./typeLayoutBlobs";)");
  w.blank();
  w.line("/** The options every codec of the service is compiled with. */");
  w.open("export const CODEC_PARSER_OPTIONS = Object.freeze({");
  w.line(R"(revision: "flatweave-2026-07-15",)");
  w.line(R"(chunkFormat: "no-table",)");
  w.line(R"(messageEndian: "little",)");
  w.line(R"(validation: "checked-deep",)");
  w.close("} as const);");
  w.blank();
  w.line("/** Compiles one codec in a graph of its own against the server's blob, and wraps it checked. */");
  w.open("export function compileServiceCodec(name: CodecName, blob: Uint8Array = typeLayoutBlobs[name]) {");
  w.line(
      "const parser = compileParser(codecRoots[name](declareSchemas()), CODEC_PARSER_OPTIONS, { bytes: blob, "
      "endian: \"little\" });");
  w.line("return createParserCodec(parser, true);");
  w.close("}");
  w.blank();
  for (const auto& codec : c.codecs) {
    w.set("name", codec_name(*codec.root));
    w.line("export const {{name}} = compileServiceCodec(\"{{name}}\");");
  }
  out["src/tavix-api/codecs.ts"] = w.text();
}

struct PermissionNode {
  std::vector<std::string> flags;
  std::vector<std::pair<std::string, PermissionNode>> groups;

  PermissionNode& child(const std::string& name) {
    for (auto& [n, node] : groups) {
      if (n == name) return node;
    }
    groups.emplace_back(name, PermissionNode{});
    return groups.back().second;
  }
};

void permission_type(CodeWriter& w, const PermissionNode& node) {
  for (const auto& f : node.flags) w.set("flag", property_key(f)).line("{{flag}}: boolean;");
  for (const auto& [name, child] : node.groups) {
    w.set("group", property_key(name)).open("{{group}}: {");
    permission_type(w, child);
    w.close("};");
  }
}

void permission_value(CodeWriter& w, const PermissionNode& node) {
  for (const auto& f : node.flags) w.set("flag", property_key(f)).line("{{flag}}: false,");
  for (const auto& [name, child] : node.groups) {
    w.set("group", property_key(name)).open("{{group}}: {");
    permission_value(w, child);
    w.close("},");
  }
}

void emit_permissions(const Service& s, OutputSet& out) {
  PermissionNode root;
  for (const auto& g : s.permissions) {
    PermissionNode* node = &root;
    for (const auto& part : g.path) node = &node->child(part);
    node->flags.insert(node->flags.end(), g.flags.begin(), g.flags.end());
  }
  CodeWriter w;
  header(w, s.permissions.empty() ? s.source_folder + "/*.svc" : s.permissions.front().file);
  w.blank();
  w.line(
      "/** The permission flags the client knows, by area and group; a leaf is true when the session grants "
      "it. */");
  w.open("export interface PermissionTree {");
  permission_type(w, root);
  w.close("}");
  w.blank();
  w.line("/** A fresh permission tree with every flag false. */");
  w.open("export function createPermissionCatalog(): PermissionTree {");
  w.open("return {");
  permission_value(w, root);
  w.close("};");
  w.close("}");
  out["src/tavix-api/permissionCatalog.ts"] = w.text();
}

}  // namespace

std::string generated_line(const std::string& source) {
  return "// generated by servicec from " + source + ", do not edit";
}

void emit_typescript(const Service& s, const Catalog& c, const ServiceConstants& k, OutputSet& out) {
  emit_manifest(s, c, k, out);
  emit_endpoint_catalog(s, c, out);
  emit_blobs(s, c, out);
  emit_types(s, out);
  emit_schemas(s, c, out);
  emit_codecs(s, c, out);
  emit_permissions(s, out);
}

}  // namespace servicec
