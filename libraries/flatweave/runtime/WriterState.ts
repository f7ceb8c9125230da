import type { DecodedStringPool } from "./DecodedStringPool";
import type { PooledStr } from "./PooledStr";

/** The pooled strings of one pooled-root value, in traversal order. */
export interface PooledPlan {
  /**
   * The texts met in traversal order (plan kind 1), a text of a staged row as 0 (writing copies its row),
   * or the pool views (kind 2).
   */
  readonly texts: (string | 0)[];
  readonly views: PooledStr[];
  count: number;
  /** 0 none, 1 ordinary texts, 2 views of one decoded pool. */
  kind: 0 | 1 | 2;
  u16: number;
  u8: number;
  /**
   * Texts met since the pool's UTF-8 was last extended, joined; encoded when it grows long, or at the end.
   * The holder is made anew for each message: the engine records every store of a newly made text into an
   * object that has lived long (as a session's plan has), and a young holder's stores need no record.
   */
  joined: { piece: string };
  pool: DecodedStringPool | null;
  poolLength: number;
  /** The pool's UTF-8, encoded text by text as the plan meets them; kept between messages of a session. */
  scratch: Uint8Array;
  measured: number;
  written: number;
  /** Pool position of the next ordinary text while writing. */
  at: number;
  /**
   * True while the plan walk also writes the rows of slices of plain rows into the stage, for a write that
   * follows at once (nothing can change the value in between), so that writing copies them.
   */
  staging: boolean;
  /** Staged rows, zero-filled first, one segment per staged slice in traversal order. */
  stage: Uint8Array;
  stageView: DataView;
  stageEnd: number;
  /** Per segment: the slice value, its stage position, its length, and the plan's count and u16 after it. */
  readonly segLists: unknown[];
  readonly segAt: number[];
  readonly segN: number[];
  readonly segCount: number[];
  readonly segU16: number[];
  segments: number;
  /** Segments the writing pass has copied. */
  segTaken: number;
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
  /** Set by a measurement whose writing pass follows at once (the pooled plan may then stage rows). */
  staging: boolean;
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
    joined: { piece: "" },
    pool: null,
    poolLength: 0,
    scratch: EMPTY,
    measured: 0,
    written: 0,
    at: 0,
    staging: false,
    stage: EMPTY,
    stageView: new DataView(EMPTY.buffer),
    stageEnd: 0,
    segLists: [],
    segAt: [],
    segN: [],
    segCount: [],
    segU16: [],
    segments: 0,
    segTaken: 0,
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
    staging: false,
  };
}
