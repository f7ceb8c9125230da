/*
 * Generates the TypeScript through which a client calls the service and stores it in the output
 * set as text. emit_bindings writes a file per module, then the shared row type, the response
 * decoder and the api files. Within a module, emit_module sets the placeholders and call_body or
 * stream_body writes the function body around them, so a placeholder must be set before the line
 * that uses it. At run time connectService binds the modules to a client; until a module is bound,
 * its endpoint functions reject.
 */
#include "emit_common.h"
#include "naming.h"

namespace servicec {
namespace {

// Unit types get no codec in the catalog, so no export could be named here; the runtime's
// voidCodec stands in for them.
std::string codec_ref(const Type& t) {
  if (t.kind == Type::Kind::unit) return "voidCodec";
  return "codecs." + codec_name(t);
}

// Typed gives the parameter list of the declaration, "a: T, b: U"; untyped gives the arguments to
// pass on, "a, b". Both take names from the same name_of call, so they agree. Without arguments
// the result is empty.
std::string join_params(const Endpoint& e, bool typed) {
  std::string out;
  for (const auto& a : e.arguments) {
    if (!out.empty()) out += ", ";
    out += name_of(NameKind::parameter, a.name);
    if (typed) out += ": " + ts_value_type(*a.type, "types.");
  }
  return out;
}

// Expects route, index, result, args and params to be set on w. An endpoint without arguments has
// nothing to serialize, so it begins and finishes with size 0 in a single try block.
void call_body(CodeWriter& w, const Endpoint& e) {
  if (e.arguments.empty()) {
    w.open("try {");
    w.line("const __routes = bound();");
    w.line("const __call = __routes.client.beginGeneratedCall(__routes.{{route}}, 0, {{index}}, 0n);");
    w.line("return __routes.client.finishGeneratedCall(__call, 0) as Promise<{{result}}>;");
    // close steps out one level and does not open another, so the line of the catch body carries
    // its own two spaces and the final brace is a plain line.
    w.close("} catch (error) {");
    // Turns a synchronous throw, such as the one from bound() in an unbound module, into a
    // rejected promise, so callers have one way to handle failure.
    w.line("  return Promise.reject(error);");
    w.line("}");
    return;
  }
  // Declared outside the first try block because the second one and its catch use them too.
  w.line("let __routes: Routes;");
  w.line("let __size: number;");
  w.line("let __call: GeneratedCall;");
  w.open("try {");
  w.line("__routes = bound();");
  // The size is computed before the call begins because beginGeneratedCall takes it; an argument
  // that fails here leaves no call to abort.
  w.line("__size = {{args}}.serializedSizeArgs({{params}});");
  w.line("__call = __routes.client.beginGeneratedCall(__routes.{{route}}, __size, {{index}}, 0n);");
  w.close("} catch (error) {");
  w.line("  return Promise.reject(error);");
  w.line("}");
  // From here on a call exists, so an error must go to abortGeneratedCall together with it. That
  // is why there are two try blocks: the first catch has no call to hand over.
  w.open("try {");
  w.line(
      "const __written = {{args}}.serializeIntoArgs(__call.bytes, __call.bodyOffset, __size, {{params}});");
  // Finishes with the value the serializer returned, not with the size computed beforehand.
  w.line("return __routes.client.finishGeneratedCall(__call, __written) as Promise<{{result}}>;");
  w.close("} catch (error) {");
  w.line("  return __routes.client.abortGeneratedCall(__call, error) as Promise<{{result}}>;");
  w.line("}");
}

void stream_body(CodeWriter& w, const Endpoint& e) {
  w.open("try {");
  w.line("const __routes = bound();");
  if (e.arguments.empty()) {
    w.line(
        "return __routes.client.openStream(__routes.{{route}}, undefined, voidCodec, {{initial}}, {{item}}, "
        "{{event}}, 0n) as unknown as Promise<{{opened}}>;");
  } else {
    // The parameters come last because they expand to a varying number of arguments: for a and b
    // the call ends in "0n, a, b".
    w.line(
        "return __routes.client.openStreamArgs(__routes.{{route}}, {{args}}, {{initial}}, {{item}}, "
        "{{event}}, 0n, {{params}}) as unknown as Promise<{{opened}}>;");
  }
  w.close("} catch (error) {");
  w.line("  return Promise.reject(error);");
  w.line("}");
}

void emit_module(const Service& s, const Catalog& c, const Module& m, OutputSet& out) {
  CodeWriter w;
  w.line(generated_line(m.file));
  w.line(detail::kLintWaiver);
  w.line(R"(import { createArgumentCodec, voidCodec } from "@vantrel/tavix";)");
  w.line(R"(import type { GeneratedCall, OpenedStream, TavixClient } from "@vantrel/tavix";)");
  w.line(
      R"(import type { EnumView, PooledStr, SequenceView, SplitInt64, Utf8ViewImpl } from "@vantrel/flatweave";)");
  w.line(R"(import * as codecs from "./codecs";)");
  w.line(R"(import type * as types from "./types";)");
  w.line(R"(import type { EndpointRow } from "./endpointRow";)");
  w.blank();
  w.open("interface Routes {");
  w.line("readonly client: TavixClient;");
  for (std::size_t i = m.first; i < m.first + m.count; ++i) {
    w.set("route", name_of(NameKind::route_key, c.contracts.at(i).stable_id))
        .line("readonly {{route}}: number;");
  }
  w.close("}");
  w.blank();
  // The map holds its keys weakly, so an entry does not keep its client alive even though the
  // cached routes refer to it. The variable current does hold the client bound last.
  w.line("const routeCache = new WeakMap<TavixClient, Routes>();");
  w.line("let current: Routes | undefined;");
  w.blank();
  w.open("function bound(): Routes {");
  w.set("module", m.name);
  w.line(
      R"(if (current === undefined) throw new Error("service module {{module}} is not bound to a client");)");
  w.line("return current;");
  w.close("}");
  w.blank();
  w.line("/** Points every endpoint of the module at this client, binding its routes once per client. */");
  w.open("function __tavixBind(client: TavixClient): void {");
  // Binding a known client again skips bindSignature and only switches current. There is one
  // current per module, so binding a second client redirects the module's functions to it.
  w.line("let routes = routeCache.get(client);");
  w.open("if (routes === undefined) {");
  w.open("routes = Object.freeze({");
  w.line("client,");
  for (std::size_t i = m.first; i < m.first + m.count; ++i) {
    const Contract& k = c.contracts.at(i);
    // The route is requested by the hash of the full signature text, so a changed argument, result
    // or record definition asks for a different signature.
    w.set("route", name_of(NameKind::route_key, k.stable_id)).set("sig", k.signature_hash);
    w.line(R"({{route}}: client.bindSignature("{{sig}}"),)");
  }
  w.close("});");
  w.line("routeCache.set(client, routes);");
  w.close("}");
  // Assigned last: if a bindSignature call throws, the previous binding stays in effect.
  w.line("current = routes;");
  w.close("}");
  w.blank();
  // Writes the argument codecs as module constants, so they are built once on import and not on
  // each call. Endpoints without arguments are skipped, as their bodies refer to no such constant.
  for (std::size_t i = m.first; i < m.first + m.count; ++i) {
    const Endpoint& e = s.endpoints.at(i);
    if (e.arguments.empty()) continue;
    std::string list;
    // Keeps the declared order, which is also the order of the params in the function bodies; a
    // unit argument still takes its place as voidCodec.
    for (const auto& a : e.arguments) list += (list.empty() ? "" : ", ") + codec_ref(*a.type);
    w.set("args", name_of(NameKind::argument_codec, e.name)).set("list", list);
    w.line("const {{args}} = createArgumentCodec([{{list}}]);");
  }
  for (std::size_t i = m.first; i < m.first + m.count; ++i) {
    const Endpoint& e = s.endpoints.at(i);
    w.blank();
    w.set("fn", name_of(NameKind::endpoint, e.name)).set("path", e.path);
    w.set("route", name_of(NameKind::route_key, c.contracts.at(i).stable_id))
        .set("index", std::to_string(e.index));
    w.set("args", name_of(NameKind::argument_codec, e.name));
    w.set("typed", join_params(e, true)).set("params", join_params(e, false));
    if (e.kind == EndpointKind::call) {
      // Results are typed as views, whereas join_params types the arguments as values.
      w.set("result", ts_view_type(*e.result, "types."));
      w.line("/** {{path}} */");
      w.open("function {{fn}}({{typed}}): Promise<{{result}}> {");
      call_body(w, e);
    } else {
      w.set("initial", codec_ref(*e.initial)).set("item", codec_ref(*e.item));
      w.set("opened", "OpenedStream<" + ts_view_type(*e.initial, "types.") + ", " +
                          ts_view_type(*e.item, "types.") + ">");
      // Reached for any kind other than call; the flag separates event streams from the rest.
      w.set("event", e.kind == EndpointKind::event ? "true" : "false");
      w.line("/** {{path}} */");
      w.open("function {{fn}}({{typed}}): Promise<{{opened}}> {");
      stream_body(w, e);
    }
    w.close("}");
  }
  w.blank();
  w.line(
      "/** One row per endpoint in declared order: function, stable id, module, object, method, path, kind. "
      "*/");
  w.open("const __tavixEndpoints: readonly EndpointRow[] = Object.freeze([");
  for (std::size_t i = m.first; i < m.first + m.count; ++i) {
    const Endpoint& e = s.endpoints.at(i);
    w.set("fn", name_of(NameKind::endpoint, e.name)).set("id", c.contracts.at(i).stable_id);
    w.set("name", e.name)
        .set("path", e.path)
        .set("kind", e.kind == EndpointKind::event ? "event-subscription" : "function");
    w.line(
        R"(Object.freeze([{{fn}}, "{{id}}", "{{module}}", null, "{{name}}", "{{path}}", "{{kind}}"] as const),)");
  }
  w.close("]);");
  w.blank();
  w.line("/** The module's namespace in api. */");
  w.open("export const {{module}} = Object.freeze({");
  w.line("__tavixBind,");
  w.line("__tavixEndpoints,");
  for (std::size_t i = m.first; i < m.first + m.count; ++i) {
    const Endpoint& e = s.endpoints.at(i);
    const std::string fn = name_of(NameKind::endpoint, e.name);
    w.set("key", property_key(e.name)).set("fn", fn);
    // The shorthand works only when the function kept the declared name. Otherwise the declared
    // name becomes the key, so callers of api still see it.
    w.line(fn == e.name ? "{{fn}}," : "{{key}}: {{fn}},");
  }
  w.close("});");
  out["src/tavix-api/" + name_of(NameKind::module_file, m.name)] = w.text();
}

// The row is positional: its order must match the rows written by emit_module and the
// destructuring in endpointOf.ts, so change all three together.
void emit_endpoint_row(const Service& s, OutputSet& out) {
  CodeWriter w;
  w.line(generated_line(s.source_folder + "/*.svc"));
  w.line(detail::kLintWaiver);
  w.blank();
  w.line("/** A registry row: function, stable id, module, object (none), method, path, kind. */");
  w.line("export type EndpointRow = readonly [");
  // Parameters of type never[] let functions with any parameter types fit the row.
  w.line("  (...args: never[]) => Promise<unknown>,");
  w.line("  string,");
  w.line("  string,");
  w.line("  null,");
  w.line("  string,");
  w.line("  string,");
  w.line(R"(  "function" | "event-subscription",)");
  w.line("];");
  out["src/tavix-api/endpointRow.ts"] = w.text();
}

void emit_decoder(const Service& s, OutputSet& out) {
  CodeWriter w;
  w.line(generated_line(s.source_folder + "/*.svc"));
  w.line(detail::kLintWaiver);
  w.line(R"(import { voidCodec } from "@vantrel/tavix";)");
  w.line(R"(import * as codecs from "./codecs";)");
  w.blank();
  w.line("interface ResultCodec {");
  w.line("  parse(body: Uint8Array): unknown;");
  w.line("}");
  w.blank();
  w.line("// The result codec of each call by manifest index; streams have none.");
  w.open("const RESULT_CODECS: readonly (ResultCodec | undefined)[] = Object.freeze([");
  for (const auto& e : s.endpoints) {
    w.set("index", std::to_string(e.index)).set("path", e.path);
    if (e.kind == EndpointKind::call) {
      w.set("codec", codec_ref(*e.result)).line("{{codec}}, // {{index}} {{path}}");
    } else {
      // The table is read by position, so a stream needs a placeholder. With call, stream, call
      // the second call sits at 2; without the entry it would slide to 1 and index 2 would find
      // nothing.
      w.line("undefined, // {{index}} {{path}} (stream)");
    }
  }
  w.close("]);");
  w.blank();
  w.line("/** Parses a call's response body with the result codec of its manifest index. */");
  w.open("export function generatedResponseDecoder(tag: number, body: Uint8Array): unknown {");
  // Fractions and NaN are stopped by isInteger; negative or too large integers and the slots of
  // streams yield undefined. All of them end in the RangeError below.
  w.line("const codec = Number.isInteger(tag) ? RESULT_CODECS[tag] : undefined;");
  w.line(
      R"(if (codec === undefined) throw new RangeError("Tavix generated response decoder tag is invalid");)");
  w.line("return codec.parse(body);");
  w.close("}");
  out["src/tavix-api/generatedResponseDecoder.ts"] = w.text();
}

// Writes four files, each with its own CodeWriter, so neither text nor placeholder values carry
// over from one to the next.
void emit_api(const Service& s, OutputSet& out) {
  const std::string source = s.source_folder + "/*.svc";
  CodeWriter w;
  w.line(generated_line(source));
  w.line(detail::kLintWaiver);
  for (const auto& m : s.modules) {
    w.set("module", m.name).line(R"(import { {{module}} } from "./{{module}}";)");
  }
  w.blank();
  w.line("/** Every service module by name, in alphabetical order. */");
  w.open("export const api = Object.freeze({");
  // The order of s.modules becomes the property order of api, and connectService binds in that
  // order.
  for (const auto& m : s.modules) w.set("module", m.name).line("{{module}},");
  w.close("});");
  out["src/tavix-api/api.ts"] = w.text();

  CodeWriter r;
  r.line(generated_line(source));
  r.line(detail::kLintWaiver);
  r.line(R"(import { api } from "./api";)");
  r.blank();
  r.line("/** What the registry knows of a generated endpoint function. */");
  r.open("export interface EndpointMetadata {");
  r.line("readonly stableId: string;");
  r.line("readonly module: string;");
  r.line("readonly object: null;");
  r.line("readonly name: string;");
  r.line("readonly path: string;");
  r.line(R"(readonly kind: "function" | "event-subscription";)");
  r.close("}");
  r.blank();
  r.line("const registry = new WeakMap<object, EndpointMetadata>();");
  // Runs once when endpointOf.ts is imported. The key is the function object itself, so a wrapper
  // around an endpoint function is not found.
  r.open("for (const namespace of Object.values(api)) {");
  r.open("for (const [fn, stableId, module, object, name, path, kind] of namespace.__tavixEndpoints) {");
  r.line("registry.set(fn, Object.freeze({ stableId, module, object, name, path, kind }));");
  r.close("}");
  r.close("}");
  r.blank();
  r.line("/** The metadata of a generated endpoint function, or undefined for any other value. */");
  r.open("export function endpointOf(fn: unknown): EndpointMetadata | undefined {");
  r.line(R"(return typeof fn === "function" ? registry.get(fn) : undefined;)");
  r.close("}");
  out["src/tavix-api/endpointOf.ts"] = r.text();

  CodeWriter c;
  c.line(generated_line(source));
  c.line(detail::kLintWaiver);
  c.line(R"(import { TavixClient } from "@vantrel/tavix";)");
  c.line(R"(import type { TavixClientOptions, TavixTransport } from "@vantrel/tavix";)");
  c.line(R"(import { api } from "./api";)");
  c.line(R"(import { generatedResponseDecoder } from "./generatedResponseDecoder";)");
  c.line(R"(import { serviceManifest } from "./manifest";)");
  c.blank();
  c.line(
      "/** Connects, installs the response decoder and binds every module to the new client, in name order. "
      "*/");
  c.open(
      "export async function connectService(transport: TavixTransport, options: TavixClientOptions): "
      "Promise<TavixClient> {");
  // If connecting fails, no module has been touched and earlier bindings remain in effect.
  c.line("const client = await TavixClient.connect(transport, serviceManifest, options);");
  // Installed before the modules are bound, so no generated function can use this client without
  // its decoder.
  c.line("client.installGeneratedResponseDecoder(generatedResponseDecoder);");
  c.line("for (const namespace of Object.values(api)) namespace.__tavixBind(client);");
  c.line("return client;");
  c.close("}");
  out["src/tavix-api/connectService.ts"] = c.text();

  // Re-exports names that other emitters write, so renaming an export there means changing it here
  // as well.
  CodeWriter index;
  index.line(generated_line(source));
  index.line(detail::kLintWaiver);
  index.line(R"(export { api } from "./api";)");
  index.line(R"(export { connectService } from "./connectService";)");
  index.line(R"(export { endpointOf } from "./endpointOf";)");
  index.line(R"(export type { EndpointMetadata } from "./endpointOf";)");
  index.line(R"(export { generatedResponseDecoder } from "./generatedResponseDecoder";)");
  index.line(R"(export { serviceManifest } from "./manifest";)");
  index.line(R"(export type { EndpointContract, ServiceManifest } from "./manifest";)");
  index.line(R"(export { endpointCatalog } from "./endpointCatalog";)");
  index.line(R"(export type { EndpointEntry, EndpointKindName } from "./endpointCatalog";)");
  index.line(R"(export { createPermissionCatalog } from "./permissionCatalog";)");
  index.line(R"(export type { PermissionTree } from "./permissionCatalog";)");
  index.line(R"(export { typeLayoutBlobs } from "./typeLayoutBlobs";)");
  index.line(R"(export type { CodecName } from "./typeLayoutBlobs";)");
  index.line(R"(export * from "./codecs";)");
  index.line(R"(export type * from "./types";)");
  out["src/tavix-api/index.ts"] = index.text();
}

}  // namespace

void emit_bindings(const Service& s, const Catalog& c, OutputSet& out) {
  for (const auto& m : s.modules) emit_module(s, c, m, out);
  emit_endpoint_row(s, out);
  emit_decoder(s, out);
  emit_api(s, out);
}

}  // namespace servicec
