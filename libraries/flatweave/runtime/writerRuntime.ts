import { err } from "./checks";
import * as plan from "./pooledPlan";
import { nextTextLength, textLength, writeText } from "./writerText";
import type { WriterState } from "./WriterState";

const MAX = Number.MAX_SAFE_INTEGER;
const TWO_32 = 4294967296;

function overflow(what: string): never {
  throw err("OVERFLOW", `${what} overflow`);
}

/** cursor rounded up to a, plus size. */
function claimSize(cursor: number, a: number, size: number, what: string): number {
  const rem = cursor % a;
  const end = (rem === 0 ? cursor : cursor + (a - rem)) + size;
  if (end > MAX) overflow(what);
  return end;
}

function checkedProduct(n: number, stride: number, what: string): number {
  const z = n * stride;
  if (z > MAX) overflow(what);
  return z;
}

/** Claims the next block in the writing pass; returns its aligned position. */
function writeClaim(ws: WriterState, a: number, size: number): number {
  const start = ws.cursor;
  const rem = start % a;
  const t = rem === 0 ? start : start + (a - rem);
  const end = t + size;
  if (end > MAX) overflow("writer allocation");
  // A value that grew since it was measured must not write past its window.
  if (end > ws.dataEnd) throw err("INPUT", "input structure changed between measurement and writing");
  ws.cursor = end;
  ws.spans[ws.next++] = end - start;
  return t;
}

/** Stores a 64-bit metadata word. */
function putWord(ov: DataView, p: number, value: number, le: boolean, signed: boolean): void {
  if (signed ? !Number.isSafeInteger(value) : !(Number.isSafeInteger(value) && value >= 0)) {
    throw err(
      "INPUT",
      signed ? "i64 metadata must be a safe integer" : "u64 metadata must be a non-negative safe integer",
    );
  }
  const lo = value >>> 0;
  const hi = Math.floor(value / TWO_32) >>> 0;
  ov.setUint32(le ? p : p + 4, lo, le);
  ov.setUint32(le ? p + 4 : p, hi, le);
}

/** Element count of a list, typed array or object with `length` and `get`. */
function seqLength(v: unknown, message: string): number {
  if (Array.isArray(v)) return v.length;
  if (ArrayBuffer.isView(v) && !(v instanceof DataView)) return (v as Uint8Array).length;
  if (v !== null && typeof v === "object") {
    const { length, get } = v as { length?: unknown; get?: unknown };
    if (typeof get === "function" && Number.isSafeInteger(length) && (length as number) >= 0)
      return length as number;
  }
  throw err("INPUT", message);
}

export const writerRuntime = Object.freeze({
  claimSize,
  checkedProduct,
  writeClaim,
  putWord,
  seqLength,
  textLength,
  nextTextLength,
  writeText,
  ...plan,
});
