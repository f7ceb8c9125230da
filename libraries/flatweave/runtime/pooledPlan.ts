import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import { err, splitsPair } from "./checks";
import { PooledStr } from "./PooledStr";
import { decodeUtf8, utf8Encoder, utf8Length } from "./utf8";
import type { WriterState } from "./WriterState";

const MAX = Number.MAX_SAFE_INTEGER;

/** Slices of plain rows staged beyond this many bytes are written by walking them again instead. */
const STAGE_LIMIT = 1 << 28;

/** Thrown by the plan walk when its stage outgrows the limit: the measurement starts again unstaged. */
export const RESTAGE: unique symbol = Symbol("restage");

/**
 * Kept in the plan's texts for a staged row's text: nothing compares it again, since writing copies the
 * stage (a number, which the engine stores without the bookkeeping a reference costs).
 */
const STAGED = 0;

// The text encoding lives with its hottest caller, the plan walk: a module runner that reaches imports
// through accessors (as the test runner's does) would otherwise pay one on every text.
const encoder = utf8Encoder;
const SHORT_TEXT = 48;
/** Texts are joined into pieces of about this many code units (one flat text of a large pool would be a large object). */
const PIECE_UNITS = 16384;
/** Texts longer than this are encoded on their own rather than joined. */
const LONG_TEXT = 1024;

const nativeWellFormed = (String.prototype as { isWellFormed?: () => boolean }).isWellFormed;

/** True when the text has no unpaired surrogate (the engine's own check where it has one). */
const wellFormed: (text: string) => boolean =
  nativeWellFormed !== undefined ? (text) => nativeWellFormed.call(text) : (text) => utf8Length(text) >= 0;

/**
 * Checks and encodes text at o[t] in one pass (o has room for 3 bytes per code unit); returns the bytes
 * written or -1 for an unpaired surrogate. Long texts go to the engine, whose fixed cost they outweigh.
 */
export function encodeUtf8(text: string, o: Uint8Array, t: number): number {
  const len = text.length;
  if (len > SHORT_TEXT) {
    const written = encoder.encodeInto(text, o.subarray(t)).written;
    // One byte a code unit is ASCII, which holds no surrogate; else the engine, which would have
    // replaced an unpaired one, is asked.
    return written === len || wellFormed(text) ? written : -1;
  }
  // ASCII four code units at a time; the rest, from the first group that is not, one at a time.
  let i = 0;
  let j = t;
  for (; i + 3 < len; i += 4) {
    const a = text.charCodeAt(i);
    const b = text.charCodeAt(i + 1);
    const c = text.charCodeAt(i + 2);
    const d = text.charCodeAt(i + 3);
    if ((a | b | c | d) >= 0x80) break;
    o[j] = a;
    o[j + 1] = b;
    o[j + 2] = c;
    o[j + 3] = d;
    j += 4;
  }
  for (; i < len; i++) {
    let c = text.charCodeAt(i);
    if (c < 0x80) o[j++] = c;
    else if (c < 0x800) {
      o[j++] = 0xc0 | (c >> 6);
      o[j++] = 0x80 | (c & 63);
    } else if (c >= 0xd800 && c <= 0xdfff) {
      const next = i + 1 < len ? text.charCodeAt(i + 1) : 0;
      if (c > 0xdbff || next < 0xdc00 || next > 0xdfff) return -1;
      c = 0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00);
      i++;
      o[j++] = 0xf0 | (c >> 18);
      o[j++] = 0x80 | ((c >> 12) & 63);
      o[j++] = 0x80 | ((c >> 6) & 63);
      o[j++] = 0x80 | (c & 63);
    } else {
      o[j++] = 0xe0 | (c >> 12);
      o[j++] = 0x80 | ((c >> 6) & 63);
      o[j++] = 0x80 | (c & 63);
    }
  }
  return j - t;
}

function invalid(subject: string): FlatweaveError {
  return err("INPUT", `invalid ${subject} input`);
}

/** The text of an ordinary pooled string value. */
function textOf(v: unknown): string {
  if (typeof v === "string") return v;
  if (v instanceof Uint8Array) {
    const text = decodeUtf8(v);
    if (text === undefined) throw err("INVALID_UTF8", "invalid UTF-8 text input");
    return text;
  }
  const decode =
    v !== null && typeof v === "object" ? (v as { decodeIntoCache?: unknown }).decodeIntoCache : undefined;
  if (typeof decode !== "function") throw invalid("pooled string");
  return String(decode.call(v));
}

/** Starts the plan of a pooled root, staging as the measurement asked (see PooledPlan.staging). */
export function planBegin(ws: WriterState): void {
  const plan = ws.plan;
  plan.staging = ws.staging;
  plan.stageEnd = 0;
  plan.segments = 0;
  plan.segTaken = 0;
  plan.count = 0;
  plan.kind = 0;
  plan.u16 = 0;
  plan.u8 = 0;
  plan.joined = { piece: "" };
  plan.pool = null;
  plan.poolLength = 0;
  plan.measured = 0;
  plan.written = 0;
  plan.at = 0;
}

/** Appends one pooled string met in traversal order. */
export function planAdd(ws: WriterState, v: unknown): void {
  const plan = ws.plan;
  if (typeof v !== "string" && v instanceof PooledStr) {
    if (plan.kind === 1)
      throw invalid("pooled root cannot mix ordinary strings with strings from a decoded pool");
    if (!v.pool.live) {
      throw new FlatweaveError(
        FlatweaveErrorCode.SessionInvalidated,
        "pooled string view was invalidated by session reuse",
      );
    }
    if (plan.pool !== null && plan.pool !== v.pool)
      throw invalid("pooled strings must share one decoded root pool");
    const len = v.length;
    const end = v.index + len;
    if (v.index !== plan.u16 || end > v.pool.length || splitsPair(v.pool, end)) {
      throw invalid("pooled string range");
    }
    plan.kind = 2;
    plan.pool = v.pool;
    plan.u16 = end;
    plan.views[plan.count++] = v;
    return;
  }
  const text = textOf(v);
  if (plan.kind === 2)
    throw invalid("pooled root cannot mix strings from a decoded pool with ordinary strings");
  addText(plan, text, text);
}

/**
 * Appends an ordinary text to the pool. Each text is checked on its own, since halves of a pair in two texts
 * would join into a valid pool; short texts are then joined and encoded a piece at a time, as one call to
 * the engine's encoder costs more than the copy of a short text.
 */
function addText(plan: WriterState["plan"], text: string, kept: string | typeof STAGED): void {
  const len = text.length;
  if (!wellFormed(text))
    throw err("INPUT", "string contains an unpaired UTF-16 surrogate", -utf8Length(text) - 1);
  if (len > LONG_TEXT) {
    encodePiece(plan);
    encodeText(plan, text);
  } else {
    const joined = plan.joined;
    joined.piece += text;
    if (joined.piece.length >= PIECE_UNITS) encodePiece(plan);
  }
  plan.kind = 1;
  plan.texts[plan.count++] = kept;
  plan.u16 += len;
  if (plan.u16 > MAX) throw err("OVERFLOW", "pooled UTF-16 length overflow");
}

/** Encodes well-formed text at the end of the pool's UTF-8. */
function encodeText(plan: WriterState["plan"], text: string): void {
  const at = plan.u8;
  // At most three bytes a code unit; a session keeps the scratch for its next messages.
  if (plan.scratch.length < at + text.length * 3) growScratch(plan, at + text.length * 3);
  plan.u8 = at + encoder.encodeInto(text, plan.scratch.subarray(at)).written;
}

/** Encodes the texts joined since the last piece. */
function encodePiece(plan: WriterState["plan"]): void {
  const joined = plan.joined;
  if (joined.piece.length === 0) return;
  encodeText(plan, joined.piece);
  joined.piece = "";
}

function growScratch(plan: WriterState["plan"], room: number): void {
  const grown = new Uint8Array(Math.max(room, plan.scratch.length * 2));
  grown.set(plan.scratch.subarray(0, plan.u8));
  plan.scratch = grown;
}

/**
 * Adds a pooled string of a staged row; the row's routine stores its range, from the plan's running UTF-16
 * length before and after. A short well-formed text, what rows mostly hold, takes a road small enough for
 * the engine to inline into the row's routine, once for each of its texts; anything else takes planAdd's.
 */
export function planStageText(ws: WriterState, v: unknown): void {
  const plan = ws.plan;
  if (typeof v !== "string" || v.length > LONG_TEXT || plan.kind === 2 || !wellFormed(v)) {
    stageOther(ws, v);
    return;
  }
  // addText's road for a short text, written out so that the engine inlines it; the overflow check waits
  // for the segment's end, since the running length only grows.
  const joined = plan.joined;
  const piece = joined.piece + v;
  joined.piece = piece;
  if (piece.length >= PIECE_UNITS) encodePiece(plan);
  plan.kind = 1;
  plan.texts[plan.count++] = STAGED;
  plan.u16 += v.length;
}

/**
 * planStageText's road for long texts, texts that fail their check, and everything that is not a text.
 * Ordinary texts follow one another in the pool, and a view's range must continue the plan, so either way
 * the range runs from the plan's UTF-16 length before to its length after.
 */
function stageOther(ws: WriterState, v: unknown): void {
  if (typeof v === "string" && ws.plan.kind !== 2) addText(ws.plan, v, STAGED);
  else planAdd(ws, v);
}

/**
 * Opens the segment of a slice of n rows of `stride` bytes, zero-filled; returns its stage position, or -1
 * when the plan does not stage (the writing pass then walks the rows).
 */
export function planStageBegin(ws: WriterState, v: unknown, n: number, stride: number): number {
  const plan = ws.plan;
  if (!plan.staging) return -1;
  const at = plan.stageEnd;
  const end = at + n * stride;
  // Too large to keep twice: measured again without staging, the writing pass walks every slice.
  if (end > STAGE_LIMIT) throw RESTAGE;
  if (plan.stage.length < end) {
    const grown = new Uint8Array(Math.max(end, plan.stage.length * 2));
    grown.set(plan.stage.subarray(0, at));
    plan.stage = grown;
    plan.stageView = new DataView(grown.buffer);
  }
  plan.stage.fill(0, at, end);
  plan.stageEnd = end;
  const k = plan.segments;
  plan.segLists[k] = v;
  plan.segAt[k] = at;
  plan.segN[k] = n;
  return at;
}

/** Closes the segment opened last. */
export function planStageEnd(ws: WriterState): void {
  const plan = ws.plan;
  if (plan.u16 > MAX) throw err("OVERFLOW", "pooled UTF-16 length overflow");
  const k = plan.segments++;
  plan.segCount[k] = plan.count;
  plan.segU16[k] = plan.u16;
}

/**
 * The stage position of the next staged slice, which must be v with n rows, or -1 when the plan did not
 * stage; moves the plan past the slice's strings.
 */
export function planTakeStage(ws: WriterState, v: unknown, n: number): number {
  const plan = ws.plan;
  if (!plan.staging) return -1;
  const k = plan.segTaken;
  if (k >= plan.segments || plan.segLists[k] !== v || plan.segN[k] !== n) {
    throw err("INPUT", "input structure changed between measurement and writing");
  }
  plan.segTaken = k + 1;
  plan.written = plan.segCount[k] as number;
  plan.at = plan.segU16[k] as number;
  return plan.segAt[k] as number;
}

/** Copies z staged bytes from stage position s to t. */
export function planCopyStage(ws: WriterState, s: number, t: number, z: number): void {
  ws.o.set(ws.plan.stage.subarray(s, s + z), t);
}

/** Closes the plan; returns the pool's UTF-8 length. */
export function planFinish(ws: WriterState): number {
  const plan = ws.plan;
  if (plan.kind === 2) {
    const pool = plan.pool;
    if (pool === null || plan.u16 !== pool.length)
      throw invalid("pooled strings do not consume their decoded root pool");
    plan.poolLength = pool.bytes.length;
  } else if (plan.kind === 1) {
    encodePiece(plan);
    if (plan.u8 > MAX) throw err("OVERFLOW", "pooled UTF-8 length overflow");
    plan.poolLength = plan.u8;
  }
  return plan.poolLength;
}

/** True when v is the plan's entry k: the same text, or a view of the same range of the same pool. */
function same(plan: WriterState["plan"], k: number, v: unknown): boolean {
  if (k >= plan.count) return false;
  // Texts first: they are what the writer is mostly given.
  if (typeof v === "string") return plan.kind === 1 && v === plan.texts[k];
  if (v instanceof PooledStr) {
    const view = plan.views[k];
    return (
      plan.kind === 2 &&
      view !== undefined &&
      view.pool === v.pool &&
      view.index === v.index &&
      view.length === v.length
    );
  }
  return plan.kind === 1 && textOf(v) === plan.texts[k];
}

export function planMeasure(ws: WriterState, v: unknown): void {
  const plan = ws.plan;
  if (!same(plan, plan.measured, v)) {
    throw invalid("pooled string changed during measurement");
  }
  plan.measured++;
}

export function planEndMeasure(ws: WriterState): void {
  if (ws.plan.measured !== ws.plan.count) throw invalid("pooled string traversal changed during measurement");
}

export function planPoolLength(ws: WriterState): number {
  return ws.plan.poolLength;
}

export function planWritePool(ws: WriterState, t: number): void {
  const plan = ws.plan;
  if (plan.kind === 2) {
    const pool = plan.pool;
    if (pool === null || !pool.live) {
      throw new FlatweaveError(
        FlatweaveErrorCode.SessionInvalidated,
        "pooled string view was invalidated by session reuse",
      );
    }
    ws.o.set(pool.bytes, t);
    return;
  }
  ws.o.set(plan.scratch.subarray(0, plan.poolLength), t);
}

export function planWrite(ws: WriterState, v: unknown, indexAt: number, lenAt: number): void {
  const plan = ws.plan;
  const k = plan.written;
  if (!same(plan, k, v)) throw invalid("pooled string changed after measurement");
  let index: number;
  let len: number;
  if (plan.kind === 1) {
    // Ordinary texts follow one another in the pool.
    index = plan.at;
    len = (plan.texts[k] as string).length;
    plan.at = index + len;
  } else {
    const view = plan.views[k] as PooledStr;
    index = view.index;
    len = view.length;
  }
  ws.ov.setUint32(indexAt, index, true);
  ws.ov.setUint32(lenAt, len, true);
  plan.written = k + 1;
}

export function planEndWrite(ws: WriterState): void {
  if (ws.plan.written !== ws.plan.count) throw invalid("pooled string traversal changed during writing");
}

/** Drops the plan's references to values and pools. */
export function planClear(ws: WriterState): void {
  planBegin(ws);
  const plan = ws.plan;
  plan.texts.length = 0;
  plan.views.length = 0;
  plan.segLists.length = 0;
  plan.scratch = new Uint8Array(0);
  plan.stage = plan.scratch;
  plan.stageView = new DataView(plan.stage.buffer);
}
