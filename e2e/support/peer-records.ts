/** What the peer's control surface records, for a suite to check what the client sent. */

/** Anything with the peer's control surface: `startPeer()`'s peer, or the desktop suites' one. */
export interface PeerControl {
  control(action: string, body?: unknown): Promise<Record<string, unknown>>;
}

/** One call as the peer received it; passwords in its arguments read "***". */
export interface CallRecord {
  readonly path: string;
  /** In the peer's JSON form: records as objects, enums as {variant, value}, split integers as {upper, lower}. */
  readonly arguments: readonly unknown[];
  readonly user: string;
  /** The peer's clock when the call arrived, in ms. */
  readonly time: number;
}

/** One export file the peer sent (its arguments are in the call log, not here). */
export interface ExportRecord {
  readonly path: string;
  /** The sheet's name: the table's method, or the name of the client's own table. */
  readonly name: string;
  /** The peer's clock when the file was made, in ms. */
  readonly time: number;
  readonly format: string;
  readonly bytes: number;
  readonly chunks: number;
  readonly sha256: string;
  readonly user: string;
}

/** The calls the peer received, in order; only those to `path` when given (a path the service lacks is refused). */
export async function calls(peer: PeerControl, path?: string): Promise<CallRecord[]> {
  const reply = await peer.control("calls", path === undefined ? {} : { path });
  return reply["calls"] as CallRecord[];
}

/** Every export file the peer sent, in order. */
export async function exports(peer: PeerControl): Promise<ExportRecord[]> {
  return (await peer.control("exports"))["exports"] as ExportRecord[];
}
