#include <set>

#include "emit_common.h"
#include "naming.h"

namespace servicec {
namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

void emit_manifest(const Service& s, const Catalog& c, const ServiceConstants& k, OutputSet& out) {
  CodeWriter w;
  detail::file_header(w, s.source_folder + "/*.svc");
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
  detail::file_header(w, s.source_folder + "/*.svc");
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
  detail::file_header(w, s.source_folder + "/*.svc");
  w.blank();
  w.line("const decoded = new Map<string, Uint8Array>();");
  w.blank();
  w.line(
      "/** Decodes a blob on its first read (a codec's blob is read when the codec compiles), then keeps it. "
      "*/");
  w.open("function bytes(name: string, base64: string): Uint8Array {");
  w.line("let blob = decoded.get(name);");
  w.open("if (blob === undefined) {");
  // A plain loop: a mapping callback per character costs the start-up several times as much.
  w.line("const text = atob(base64);");
  w.line("blob = new Uint8Array(text.length);");
  w.line("for (let i = 0; i < text.length; i++) blob[i] = text.charCodeAt(i);");
  w.line("decoded.set(name, blob);");
  w.close("}");
  w.line("return blob;");
  w.close("}");
  w.blank();
  w.line("/** The server's TypeLayout blob of every codec (little-endian), by codec name. */");
  w.open("export const typeLayoutBlobs = Object.freeze({");
  for (const auto& codec : c.codecs) {
    w.set("name", codec_name(*codec.root)).set("blob", base64(codec.blob));
    w.open("get {{name}}(): Uint8Array {");
    w.line(R"(return bytes("{{name}}", "{{blob}}");)");
    w.close("},");
  }
  w.close("});");
  w.blank();
  w.line("export type CodecName = keyof typeof typeLayoutBlobs;");
  out["src/tavix-api/typeLayoutBlobs.ts"] = w.text();
}

void emit_types(const Service& s, OutputSet& out) {
  CodeWriter w;
  detail::file_header(w, s.source_folder + "/*.svc");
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

}  // namespace

std::string generated_line(const std::string& source) {
  return "// generated by servicec from " + source + ", do not edit";
}

void emit_typescript(const Service& s, const Catalog& c, const ServiceConstants& k, OutputSet& out) {
  emit_manifest(s, c, k, out);
  emit_endpoint_catalog(s, c, out);
  emit_blobs(s, c, out);
  emit_types(s, out);
  detail::emit_schemas(s, c, out);
  detail::emit_codecs(s, c, out);
  detail::emit_permissions(s, out);
}

}  // namespace servicec
