import type { DecodedStringPool } from "./DecodedStringPool";
import type { PooledStr } from "./PooledStr";

/** The pooled strings of one pooled-root value, in traversal order. */
export interface PooledPlan {
  /** The texts met in traversal order (plan kind 1), or the pool views (kind 2). */
  readonly texts: string[];
  readonly views: PooledStr[];
  count: number;
  /** 0 none, 1 ordinary texts, 2 views of one decoded pool. */
  kind: 0 | 1 | 2;
  u16: number;
  u8: number;
  pool: DecodedStringPool | null;
  /** The ordinary texts joined in order since the last piece of the pool was encoded. */
  joined: string;
  /** UTF-16 length of the texts already encoded into the scratch. */
  encodedUnits: number;
  poolLength: number;
  /** The pool's UTF-8, encoded when the plan closes and kept between messages of a session. */
  scratch: Uint8Array;
  measured: number;
  written: number;
  /** Pool position of the next ordinary text while writing. */
  at: number;
}

/** Scratch of the two writer passes; a session keeps one between messages. */
export interface WriterState {
  cursor: number;
  chunks: number;
  next: number;
  o: Uint8Array;
  ov: DataView;
  /** UTF-8 lengths of the strings in traversal order, measured once and used by the writing pass. */
  lens: number[];
  measuredTexts: number;
  writtenTexts: number;
  spans: number[];
  plan: PooledPlan;
  /** The last measurement: end of the data blocks, chunk count and message size. */
  dataEnd: number;
  total: number;
  /** Bytes of a strictly canonical received message written as they stand. */
  canonicalBytes: Uint8Array | null;
}

const EMPTY = new Uint8Array(0);

export function createPlan(): PooledPlan {
  return {
    texts: [],
    views: [],
    count: 0,
    kind: 0,
    u16: 0,
    u8: 0,
    pool: null,
    joined: "",
    encodedUnits: 0,
    poolLength: 0,
    scratch: new Uint8Array(0),
    measured: 0,
    written: 0,
    at: 0,
  };
}

export function createWriterState(): WriterState {
  return {
    cursor: 0,
    chunks: 0,
    next: 0,
    o: EMPTY,
    ov: new DataView(EMPTY.buffer),
    lens: [],
    measuredTexts: 0,
    writtenTexts: 0,
    spans: [],
    plan: createPlan(),
    dataEnd: 0,
    total: 0,
    canonicalBytes: null,
  };
}
