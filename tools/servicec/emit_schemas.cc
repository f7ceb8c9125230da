/*
 * Writes two TypeScript modules into the output set: the service's schema graph and the codecs
 * compiled from it. schema_expr turns one resolved type into a TypeScript expression; emit_schemas
 * uses it for record members and codec roots, and emit_codecs writes the code that compiles those
 * roots against the layout blobs. The two modules fit together because both take their codec names
 * from codec_name over the same catalogue. Computed sizes and offsets are not written here, only
 * padding and minimum alignments.
 */
#include <set>

#include "emit_common.h"
#include "naming.h"

namespace servicec::detail {
namespace {

// Inside declareSchemas records are named through lazy nodes and share one string node; at a codec's
// root (`in_graph` false) they are taken from the graph directly.
std::string schema_expr(const Type& t, bool in_graph = true) {
  // Recurses through inner types and hands in_graph down unchanged, so the naming choice holds at
  // every depth. A seq of a record Foo gives sliceRef(ref("Foo"), "little") inside the graph and
  // sliceRef(schemas.Foo, "little") at a root.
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
      // Read directly from schemas even inside the graph: its getter calls pooledStr without any
      // member schemas, so no cycle can run through it.
      return "schemas.PooledStr";
    case Type::Kind::record:
      return in_graph ? "ref(\"" + t.record->name + "\")" : "schemas." + t.record->name;
    case Type::Kind::pooled_root:
      return "pooledRoot(\"PooledRoot\", " + schema_expr(*t.inner, in_graph) + ")";
  }
  return "unit";
}

}  // namespace

void emit_schemas(const Service& s, const Catalog& c, OutputSet& out) {
  CodeWriter w;
  file_header(w, s.source_folder + "/*.svc");
  w.line(
      R"(import { enumType, lazy, padded, pooledRoot, pooledStr, scalars, sliceRef, stringRef, structType, unit } from "@vantrel/flatweave";)");
  w.line(R"(import type { ScalarType, SchemaType } from "@vantrel/flatweave";)");
  w.line(R"(import type { CodecName } from "./typeLayoutBlobs";)");
  w.blank();
  bool any_split = false;
  for (const char* scalar : {"i64", "u64"}) {
    bool used = false;
    // Keys nest as text, so the substring search also finds a split inside another type: "seq<i64
    // split>" contains "i64 split".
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
  // The generated once stores a node only after make has returned. A record that read itself
  // directly while being made would therefore start make again without end, which is why members
  // go through ref.
  w.open("const once = (name: keyof Schemas, make: () => SchemaType): SchemaType => {");
  w.line("let node = made.get(name);");
  w.open("if (node === undefined) {");
  w.line("node = make();");
  w.line("made.set(name, node);");
  w.close("}");
  w.line("return node;");
  w.close("};");
  // The function given to lazy mentions schemas before that constant is declared. This works
  // because ref is first called from a getter, and by then schemas is assigned.
  w.line("const ref = (name: keyof Schemas): SchemaType => lazy(() => schemas[name]);");
  w.line(R"(const str = stringRef("little");)");
  // The entries are getters, and Object.freeze does not run getters, so building the graph creates
  // no record node until one is read.
  w.open("const schemas: Schemas = Object.freeze({");
  w.open("get PooledStr() {");
  w.line(R"(return once("PooledStr", pooledStr);)");
  w.close("},");
  for (const auto& [name, r] : s.records) {
    // Both values are set before the getter opens and are still needed at its end, where the
    // closing line writes {{align}}. The loops in between must not reuse these two names.
    w.set("name", name).set("align", std::to_string(r->minimum_align));
    w.open("get {{name}}() {");
    if (r->is_enum()) {
      w.set("tag", std::string("scalars.") + scalar_info(r->tag).name);
      w.open(R"(return once("{{name}}", () => enumType("{{name}}", {{tag}}, {)");
      for (const auto& v : r->variants) {
        w.set("variant", property_key(v.name))
            .set("disc", decimal_text(v.discriminant))
            .set("type", schema_expr(*v.type));
        // A JavaScript number holds every integer exactly only below 2^53 in magnitude. So
        // 9007199254740991 is written as a plain number, while 9007199254740992 gets the suffix n
        // and becomes a bigint.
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
  // These expressions stand outside declareSchemas, where ref and str are not in scope. Passing
  // false makes them use only the schemas parameter and the imported functions.
  for (const auto& codec : c.codecs) {
    w.set("name", codec_name(*codec.root)).set("expr", schema_expr(*codec.root, false));
    w.line("{{name}}: (schemas) => {{expr}},");
  }
  w.close("});");
  std::string text = w.text();
  out["src/tavix-api/schemas.ts"] = text;
}

// Importing the generated module compiles nothing. Each exported codec is a thin object whose
// members call serviceCodec, which looks in the compiled map and falls back to
// compileServiceCodec; that one reads the blob and builds the schema graph.
void emit_codecs(const Service& s, const Catalog& c, OutputSet& out) {
  CodeWriter w;
  file_header(w, s.source_folder + "/*.svc");
  w.line(R"(import { compileParser } from "@vantrel/flatweave";)");
  w.line(R"(import { createParserCodec } from "@vantrel/tavix";)");
  w.line(R"(import type { ParserCodec, PreparedWriter } from "@vantrel/tavix";)");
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
  // The default for blob is evaluated only when the argument is left out, so passing a blob avoids
  // reading, and thereby decoding, the built-in one.
  w.open("export function compileServiceCodec(name: CodecName, blob: Uint8Array = typeLayoutBlobs[name]) {");
  w.line(
      "const parser = compileParser(codecRoots[name](declareSchemas()), CODEC_PARSER_OPTIONS, { bytes: blob, "
      "endian: \"little\" });");
  w.line("return createParserCodec(parser, true);");
  w.close("}");
  w.blank();
  w.line("export type ServiceCodec = ReturnType<typeof compileServiceCodec>;");
  w.blank();
  w.line(
      "// Each codec is compiled once, on its first use or by compileServiceCodecs, and shared by every "
      "connection.");
  w.line("const compiled = new Map<CodecName, ServiceCodec>();");
  w.blank();
  w.line(
      "/** The compiled codec of `name`, compiled now if it is not yet; a binding mismatch throws here. */");
  // The codec enters the map only after compiling succeeded. If compiling throws, nothing is
  // stored and the next call tries again.
  w.open("export function serviceCodec(name: CodecName): ServiceCodec {");
  w.line("let codec = compiled.get(name);");
  w.open("if (codec === undefined) {");
  w.line("codec = compileServiceCodec(name);");
  w.line("compiled.set(name, codec);");
  w.close("}");
  w.line("return codec;");
  w.close("}");
  w.blank();
  w.line("/** The codecs not compiled yet, in declared order. */");
  w.open("export function uncompiledServiceCodecs(): CodecName[] {");
  // Object.keys lists the blob getters without running them, so asking what is left to compile
  // decodes no blob.
  w.line("return (Object.keys(typeLayoutBlobs) as CodecName[]).filter((name) => !compiled.has(name));");
  w.close("}");
  w.blank();
  w.line("/** Compiles every codec not compiled yet; throws the first binding mismatch. */");
  w.open("export function compileServiceCodecs(): void {");
  w.line("for (const name of uncompiledServiceCodecs()) serviceCodec(name);");
  w.close("}");
  w.blank();
  w.line("/** A prepared writer of the codec `name` that compiles it on first use. */");
  w.open("function lazyPreparedWriter(name: CodecName): PreparedWriter<unknown> {");
  w.line("let writer: PreparedWriter<unknown> | undefined;");
  w.line(
      "const get = (): PreparedWriter<unknown> => (writer ?"
      "?= serviceCodec(name).createPreparedWriter());");
  w.open("return Object.freeze({");
  w.line("prepare: (value: unknown) => get().prepare(value),");
  w.line(
      "serializePreparedInto: (value: unknown, target: Uint8Array, offset: number) => "
      "get().serializePreparedInto(value, target, offset),");
  w.close("});");
  w.close("}");
  w.blank();
  w.line("/** The codec `name` as the bindings hold it: it compiles on its first use. */");
  w.open("function lazyServiceCodec(name: CodecName): ServiceCodec {");
  w.line("const codec = (): ServiceCodec => serviceCodec(name);");
  w.open("const lazy: ParserCodec<unknown, unknown> = Object.freeze({");
  // A getter rather than a plain property: a property would need its value while the object is
  // built and would compile the codec at import.
  w.open("get parser() {");
  w.line("return codec().parser;");
  w.close("},");
  w.line("serializedSize: (value: unknown) => codec().serializedSize(value),");
  w.line(
      "serializeInto: (value: unknown, target: Uint8Array, offset: number) => codec().serializeInto(value, "
      "target, offset),");
  // Asking for a prepared writer does not compile either; the codec is compiled at the writer's
  // first prepare or serializePreparedInto.
  w.line("createPreparedWriter: () => lazyPreparedWriter(name),");
  w.line("parse: (bytes: Uint8Array) => codec().parse(bytes),");
  w.close("});");
  w.line("return lazy as ServiceCodec;");
  w.close("}");
  w.blank();
  for (const auto& codec : c.codecs) {
    w.set("name", codec_name(*codec.root));
    w.line("export const {{name}} = lazyServiceCodec(\"{{name}}\");");
  }
  out["src/tavix-api/codecs.ts"] = w.text();
}

}  // namespace servicec::detail
