import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import { err, splitsPair } from "./checks";
import { PooledStr } from "./PooledStr";
import { decodeUtf8, utf8Length } from "./utf8";
import { encodeUtf8 } from "./writerText";
import type { PlanEntry, WriterState } from "./WriterState";

const MAX = Number.MAX_SAFE_INTEGER;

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
  plan.poolLength = 0;
  plan.measured = 0;
  plan.written = 0;
}

function push(ws: WriterState, value: unknown, text: string, entry: Omit<PlanEntry, "value" | "text">): void {
  const plan = ws.plan;
  const slot = plan.entries[plan.count];
  if (slot === undefined) plan.entries.push({ value, text, ...entry });
  else Object.assign(slot, { value, text, ...entry });
  plan.count++;
}

/** Appends one pooled string met in traversal order. */
export function planAdd(ws: WriterState, v: unknown): void {
  const plan = ws.plan;
  if (v instanceof PooledStr) {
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
    if (v.index !== plan.u16 || end > v.pool.text.length || splitsPair(v.pool.text, end)) {
      throw invalid("pooled string range");
    }
    plan.kind = 2;
    plan.pool = v.pool;
    plan.u16 = end;
    push(ws, v, "", { pool: v.pool, index: v.index, len });
    return;
  }
  const text = textOf(v);
  if (plan.kind === 2)
    throw invalid("pooled root cannot mix strings from a decoded pool with ordinary strings");
  const bytes = utf8Length(text);
  if (bytes < 0) throw err("INPUT", "string contains an unpaired UTF-16 surrogate", -bytes - 1);
  plan.kind = 1;
  push(ws, v, text, { pool: null, index: plan.u16, len: text.length });
  plan.u16 += text.length;
  plan.u8 += bytes;
  if (plan.u16 > MAX) throw err("OVERFLOW", "pooled UTF-16 length overflow");
  if (plan.u8 > MAX) throw err("OVERFLOW", "pooled UTF-8 length overflow");
}

/** Closes the plan; returns the pool's UTF-8 length. */
export function planFinish(ws: WriterState): number {
  const plan = ws.plan;
  if (plan.kind === 2) {
    const pool = plan.pool;
    if (pool === null || plan.u16 !== pool.text.length)
      throw invalid("pooled strings do not consume their decoded root pool");
    plan.poolLength = pool.bytes.length;
  } else if (plan.kind === 1) {
    let joined = "";
    for (let i = 0; i < plan.count; i++) joined += (plan.entries[i] as PlanEntry).text;
    if (joined.length !== plan.u16) throw invalid("pooled string plan changed while joining");
    plan.joined = joined;
    plan.poolLength = plan.u8;
  }
  return plan.poolLength;
}

function same(entry: PlanEntry | undefined, v: unknown): boolean {
  if (entry === undefined) return false;
  if (v instanceof PooledStr)
    return entry.pool === v.pool && entry.index === v.index && entry.len === v.length;
  if (entry.pool !== null) return false;
  return entry.value === v && typeof v === "string" ? true : textOf(v) === entry.text;
}

export function planMeasure(ws: WriterState, v: unknown): void {
  const plan = ws.plan;
  if (plan.measured >= plan.count || !same(plan.entries[plan.measured], v)) {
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
  if (encodeUtf8(plan.joined, ws.o, t) !== plan.poolLength)
    throw invalid("pooled string changed after measurement");
}

export function planWrite(ws: WriterState, v: unknown, indexAt: number, lenAt: number): void {
  const plan = ws.plan;
  const entry = plan.entries[plan.written];
  if (plan.written >= plan.count || !same(entry, v)) throw invalid("pooled string changed after measurement");
  ws.ov.setUint32(indexAt, (entry as PlanEntry).index, true);
  ws.ov.setUint32(lenAt, (entry as PlanEntry).len, true);
  plan.written++;
}

export function planEndWrite(ws: WriterState): void {
  if (ws.plan.written !== ws.plan.count) throw invalid("pooled string traversal changed during writing");
}

/** Drops the plan's references to values and pools. */
export function planClear(ws: WriterState): void {
  planBegin(ws);
  ws.plan.entries.length = 0;
}
