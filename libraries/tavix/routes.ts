import { requireHex, requireStableId } from "./canonical";
import { TavixError } from "./errors";

/** The execution and response of an endpoint that the manifest names without a signature hash. */
export interface PartialEndpointMetadata {
  readonly execution: "Synchronous" | "Asynchronous";
  readonly response: unknown;
}

/** What the handshake learnt: every endpoint's route under its stable id and its signature hash. */
export interface RouteTable {
  readonly routes: ReadonlyMap<string, number>;
  readonly partial: ReadonlyMap<string, PartialEndpointMetadata>;
}

export function routeBySignature(table: RouteTable, hash: string): number {
  requireHex(hash, "SIGNATURE", "generated endpoint signature is not canonical hexadecimal");
  const route = table.routes.get(hash);
  if (route === undefined) {
    throw new TavixError("ENDPOINT_OMITTED", `Tavix handshake omitted endpoint signature ${hash}`);
  }
  return route;
}

export function routeByStableId(table: RouteTable, id: string): number {
  requireStableId(id, "generated endpoint");
  const route = table.routes.get(id);
  if (route === undefined) throw new TavixError("ENDPOINT_OMITTED", `Tavix handshake omitted endpoint ${id}`);
  return route;
}

export function partialRoute<TCodec>(
  table: RouteTable,
  id: string,
  make: (metadata: PartialEndpointMetadata) => TCodec,
): { readonly route: number; readonly responseCodec: TCodec } {
  const route = routeByStableId(table, id);
  const metadata = table.partial.get(id);
  if (metadata === undefined) {
    throw new TavixError("PARTIAL_OMITTED", `Tavix handshake omitted partial response metadata for ${id}`);
  }
  return Object.freeze({ route, responseCodec: make(metadata) });
}
