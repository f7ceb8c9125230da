import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import { err, splitsPair } from "./checks";
import { PooledStr } from "./PooledStr";
import { decodeUtf8, utf8Encoder, utf8Length } from "./utf8";
import { wellFormed } from "./writerText";
import type { WriterState } from "./WriterState";

const MAX = Number.MAX_SAFE_INTEGER;

/**
 * Joined texts are encoded in pieces of about this many code units: a joined text is flattened before it
 * is encoded, and a large batch's whole pool as one flat text would be a large object, dear to make and
 * to collect, where pieces stay in the young generation.
 */
const PIECE_UNITS = 16384;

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

export function planBegin(ws: WriterState): void {
  const plan = ws.plan;
  plan.count = 0;
  plan.kind = 0;
  plan.u16 = 0;
  plan.u8 = 0;
  plan.pool = null;
  plan.joined = "";
  plan.encodedUnits = 0;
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
  // Each text must be well-formed on its own, since halves of a pair in two texts would join into a valid
  // pool. The texts are joined as they come and encoded a piece at a time, the last when the plan closes.
  if (!wellFormed(text))
    throw err("INPUT", "string contains an unpaired UTF-16 surrogate", -utf8Length(text) - 1);
  plan.joined += text;
  if (plan.joined.length >= PIECE_UNITS) encodeJoined(plan);
  plan.kind = 1;
  plan.texts[plan.count++] = text;
  plan.u16 += text.length;
  if (plan.u16 > MAX) throw err("OVERFLOW", "pooled UTF-16 length overflow");
}

/** Encodes the texts joined so far after the pool's bytes in the scratch. */
function encodeJoined(plan: WriterState["plan"]): void {
  const joined = plan.joined;
  plan.joined = "";
  // At most three bytes a code unit; a session keeps the scratch for its next messages.
  const room = plan.u8 + joined.length * 3;
  if (plan.scratch.length < room) {
    const grown = new Uint8Array(Math.max(room, plan.scratch.length * 2));
    grown.set(plan.scratch.subarray(0, plan.u8));
    plan.scratch = grown;
  }
  plan.u8 += utf8Encoder.encodeInto(joined, plan.scratch.subarray(plan.u8)).written;
  plan.encodedUnits += joined.length;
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
    encodeJoined(plan);
    if (plan.encodedUnits !== plan.u16) throw invalid("pooled string plan changed while joining");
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
  ws.plan.texts.length = 0;
  ws.plan.views.length = 0;
  ws.plan.scratch = new Uint8Array(0);
}
