import type { MessageContext } from "./context";
import type { DecodedStringPool } from "./DecodedStringPool";

/** Walk state of one validation: frontier (no-table) or chunk use (table formats), and the pooled position. */
export interface ValidationState {
  readonly ctx: MessageContext;
  readonly b: Uint8Array;
  readonly dv: DataView;
  readonly len: number;
  readonly canonical: boolean;
  frontier: number;
  /** Running pooled position in UTF-16 code units. */
  q: number;
  pool: DecodedStringPool | null;
  /** UTF-16 length of the decoded pool. */
  poolLength: number;
  /** True when the pool holds surrogate pairs, which a range must not split. */
  pairs: boolean;
  chunkStarts: number[];
  chunkCount: number;
  used: Uint8Array;
  visited: number;
  lastChunk: number;
}

// Table formats give each walk its own; the others never write to it.
const NO_CHUNKS = new Uint8Array(0);

export function createValidationState(ctx: MessageContext, canonical: boolean): ValidationState {
  return {
    ctx,
    b: ctx.bytes,
    dv: ctx.dv,
    len: ctx.length,
    canonical,
    frontier: 0,
    q: 0,
    pool: null,
    poolLength: 0,
    pairs: false,
    chunkStarts: [],
    chunkCount: 0,
    used: NO_CHUNKS,
    visited: 0,
    lastChunk: 0,
  };
}
