import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import type { DecodedStringPool } from "./DecodedStringPool";
import type { TextRun } from "./textRuns";

/**
 * The state one loaded message's views share. A session makes one per message and retires the one before,
 * which its views then see through `live`.
 */
export interface MessageContext {
  bytes: Uint8Array;
  dv: DataView;
  length: number;
  /** False once the context is retired: every view of it then refuses to read. */
  live: boolean;
  /** Advanced when the context is retired, for what remembers a context and its generation. */
  generation: number;
  validated: boolean;
  canonical: boolean;
  /** Identity of the compiled parser that made the context. */
  readonly token: object;
  /** The deep check still owed in "checked-lazy" mode. */
  deferred: ((ctx: MessageContext) => void) | null;
  pool: DecodedStringPool | null;
  pooledPosition: number;
  /** Chunk starts of a table message, once read. */
  chunkStarts: number[] | null;
  /** Texts decoded together, and where the last text read ended (-1 before any). */
  textRun: TextRun | null;
  textEnd: number;
}

const EMPTY = new Uint8Array(0);
// Shared by every new context until its first message: a parse would only replace one of its own.
const EMPTY_VIEW = new DataView(EMPTY.buffer);

export function createContext(token: object): MessageContext {
  return {
    bytes: EMPTY,
    dv: EMPTY_VIEW,
    length: 0,
    live: true,
    generation: 0,
    validated: false,
    canonical: false,
    token,
    deferred: null,
    pool: null,
    pooledPosition: 0,
    chunkStarts: null,
    textRun: null,
    textEnd: -1,
  };
}

/** The error of a view or cursor read after its session moved on. */
export function stale(): FlatweaveError {
  return new FlatweaveError(
    FlatweaveErrorCode.SessionInvalidated,
    "view or cursor was invalidated by session reuse",
  );
}

function refuse(): never {
  throw stale();
}

/**
 * The data view of a retired context: every read refuses, so that a getter which reads through it needs no
 * check of its own (and stays small enough for the engine to inline where it is read).
 */
const RETIRED_VIEW = Object.freeze({
  getInt8: refuse,
  getUint8: refuse,
  getInt16: refuse,
  getUint16: refuse,
  getInt32: refuse,
  getUint32: refuse,
  getFloat32: refuse,
  getFloat64: refuse,
  getBigInt64: refuse,
  getBigUint64: refuse,
}) as unknown as DataView;

/** Retires a context: its views, cursors and pooled strings refuse to read from then on. */
export function retireContext(ctx: MessageContext): void {
  ctx.live = false;
  ctx.dv = RETIRED_VIEW;
  ctx.generation++;
  if (ctx.pool !== null) ctx.pool.live = false;
}
