import { isCanonicalHex, isPlainObject, isU32 } from "./canonical";
import { decodeUtf8 } from "./codec";
import { TavixError, TavixErrorCode, TavixRemoteError } from "./errors";
import type { ManifestEntry, TavixManifest } from "./manifest";
import type { PartialEndpointMetadata, RouteTable } from "./routes";

export interface AcceptedHelloAck {
  readonly table: RouteTable;
  readonly maximumMessageBytes: number;
}

const EXECUTIONS = new Set(["Synchronous", "Asynchronous"]);
const isCount = (value: unknown): value is number =>
  typeof value === "number" && Number.isSafeInteger(value) && value >= 0;
const isText = (value: unknown): value is string => typeof value === "string" && value.length > 0;
const fail = (code: string, message: string): never => {
  throw new TavixError(code, message);
};
const incompatible = (message: string): never => {
  throw new TavixRemoteError(TavixErrorCode.IncompatibleSchema, message);
};

function partialMetadata(entry: Record<string, unknown>): PartialEndpointMetadata {
  const endpoint = entry.endpoint;
  if (!isPlainObject(endpoint))
    return fail("PARTIAL_METADATA", "Tavix HelloAck omitted partial endpoint metadata");
  const execution = endpoint.execution;
  if (typeof execution !== "string" || !EXECUTIONS.has(execution)) {
    return fail("PARTIAL_EXECUTION", "Tavix partial endpoint execution flag is invalid");
  }
  if (!Object.hasOwn(endpoint, "response")) {
    return fail("PARTIAL_RESPONSE", "Tavix partial endpoint response metadata is missing");
  }
  return Object.freeze({
    execution: execution as PartialEndpointMetadata["execution"],
    response: endpoint.response,
  });
}

/** Checks the server's acknowledgement against the manifest and learns every endpoint's route. */
export function acceptHelloAck(
  body: Uint8Array,
  manifest: TavixManifest,
  entries: readonly ManifestEntry[],
): AcceptedHelloAck {
  const ack: unknown = JSON.parse(decodeUtf8(body));
  if (!isPlainObject(ack)) return fail("HELLO_ACK", "Tavix HelloAck is not an object");
  const { protocolMajor, protocolMinor, serializationRevision, serviceName } = ack;
  if (
    !isCount(protocolMajor) ||
    !isCount(protocolMinor) ||
    !isText(serializationRevision) ||
    !isText(serviceName)
  ) {
    return fail("HELLO_ACK_FIELDS", "Tavix HelloAck compatibility fields are invalid");
  }
  if (
    protocolMajor !== manifest.protocolMajor ||
    protocolMinor < manifest.protocolMinor ||
    serializationRevision !== manifest.serializationRevision ||
    serviceName !== manifest.serviceName
  ) {
    return incompatible("Tavix HelloAck compatibility fields differ from the client manifest");
  }
  if (typeof ack.fingerprint !== "string")
    return fail("HELLO_ACK_FINGERPRINT", "Tavix HelloAck fingerprint is missing");
  if (!isCanonicalHex(ack.fingerprint)) {
    return fail("HELLO_ACK_FINGERPRINT", "server fingerprint is not canonical hexadecimal");
  }
  if (typeof ack.exact !== "boolean") return fail("HELLO_ACK_EXACT", "Tavix HelloAck exact flag is invalid");
  const limit = ack.maximumMessageBytes;
  if (!isCount(limit) || limit === 0) {
    return fail("HELLO_ACK_LIMIT", "Tavix HelloAck maximumMessageBytes is invalid");
  }
  const routes = ack.routes;
  if (!isPlainObject(routes))
    return fail("HELLO_ACK_ROUTES", "Tavix HelloAck routes are not a flat signature map");

  const byKey = new Map<string, number>();
  const partial = new Map<string, PartialEndpointMetadata>();
  const used = new Set<number>();
  for (const entry of entries) {
    if (!Object.hasOwn(routes, entry.key)) incompatible("Tavix HelloAck omitted a required endpoint route");
    const granted = routes[entry.key];
    if (!isPlainObject(granted)) return fail("HELLO_ACK_ROUTE", "Tavix HelloAck route is invalid");
    const route = granted.route;
    if (!isU32(route)) return fail("HELLO_ACK_ROUTE_NUMBER", "Tavix HelloAck route number is invalid");
    if (used.has(route)) return fail("HELLO_ACK_ROUTE_REUSED", "Tavix HelloAck reuses a function index");
    used.add(route);
    byKey.set(entry.stableId, route);
    byKey.set(entry.key, route);
    if (entry.partial) partial.set(entry.stableId, partialMetadata(granted));
  }
  return { table: { routes: byKey, partial }, maximumMessageBytes: limit };
}
