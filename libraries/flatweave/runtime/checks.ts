import { FlatweaveError, type FlatweaveErrorCode } from "../errors";
import { DecodedStringPool } from "./DecodedStringPool";
import type { ValidationState } from "./ValidationState";

const MAX = Number.MAX_SAFE_INTEGER;
const TWO_32 = 4294967296;

export function err(
  code: FlatweaveErrorCode,
  message: string,
  offset = -1,
  detail?: unknown,
): FlatweaveError {
  return new FlatweaveError(code, message, offset, detail);
}

/** A signed 64-bit metadata word as a safe integer. */
export function readOffset(dv: DataView, p: number, le: boolean): number {
  const lo = dv.getUint32(le ? p : p + 4, le);
  const hi = dv.getInt32(le ? p + 4 : p, le);
  if (hi > 0x1fffff || hi < -0x200000 || (hi === -0x200000 && lo === 0)) {
    throw err("OUT_OF_RANGE", "reference metadata word exceeds 2^53-1", p, dv.getBigInt64(p, le));
  }
  return hi === 0 ? lo : hi * TWO_32 + lo;
}

/** An unsigned 64-bit metadata word as a safe integer. */
export function readCount(dv: DataView, p: number, le: boolean): number {
  const lo = dv.getUint32(le ? p : p + 4, le);
  const hi = dv.getUint32(le ? p + 4 : p, le);
  if (hi > 0x1fffff)
    throw err("OUT_OF_RANGE", "reference metadata word exceeds 2^53-1", p, dv.getBigUint64(p, le));
  return hi === 0 ? lo : hi * TWO_32 + lo;
}

export function sliceSize(n: number, stride: number, p: number): number {
  const z = n * stride;
  if (z > MAX) throw err("OVERFLOW", "slice target size overflow", p, n);
  return z;
}

export function zeroCheck(b: Uint8Array, from: number, to: number, message: string): void {
  for (let i = from; i < to; i++) if (b[i] !== 0) throw err("NON_CANONICAL", message, i, b[i]);
}

function alignTo(v: number, a: number): number {
  const rem = v % a;
  return rem === 0 ? v : v + (a - rem);
}

/** Checks and claims a no-table target; returns its position. */
export function claimNoTable(st: ValidationState, p: number, w: number, z: number, a: number): number {
  const t = p + w;
  if (t > MAX) throw err("OVERFLOW", "NoTable reference addition overflow", p, w);
  if (t < st.frontier) {
    throw err(
      "BACKWARD_REFERENCE",
      "NoTable reference overlaps or points behind the traversal frontier",
      p,
      t,
    );
  }
  if (t % a !== 0) throw err("BAD_ALIGNMENT", "NoTable target is misaligned", t, a);
  if (t + z > st.len) throw err("TRUNCATED", "NoTable target extends beyond the message", t, z);
  if (st.canonical) {
    if (t !== alignTo(st.frontier, a))
      throw err("NON_CANONICAL", "NoTable non-minimal allocation prefix is not canonical", t);
    for (let i = st.frontier; i < t; i++) {
      if (st.b[i] !== 0) throw err("NON_CANONICAL", "NoTable allocation prefix is not zero", i);
    }
  }
  st.frontier = t + z;
  return t;
}

/** Checks the pool of a pooled root (decoded when first read); its ranges are counted from 0. */
export function decodePool(st: ValidationState, t: number, z: number): void {
  const pool = DecodedStringPool.validate(st.ctx, st.b.subarray(t, t + z));
  if (pool === undefined) throw err("INVALID_UTF8", "invalid UTF-8 in pooled root stringPool", t);
  st.pool = pool;
  st.poolLength = pool.length;
  st.pairs = pool.wide;
  st.q = 0;
  st.ctx.pool = pool;
}

function isHigh(c: number): boolean {
  return c >= 0xd800 && c <= 0xdbff;
}

function isLow(c: number): boolean {
  return c >= 0xdc00 && c <= 0xdfff;
}

/** True when a range of the pool that ends at `end` ends between the two halves of a surrogate pair. */
export function splitsPair(pool: DecodedStringPool, end: number): boolean {
  return (
    pool.wide &&
    end > 0 &&
    end < pool.length &&
    isHigh(pool.charCodeAt(end - 1)) &&
    isLow(pool.charCodeAt(end))
  );
}

export function checkPooledRange(st: ValidationState, index: number, len: number, p: number): void {
  if (index !== st.q)
    throw err("NON_CANONICAL", "pooled string ranges are not in canonical traversal order", p, index);
  const end = index + len;
  if (end > st.poolLength) {
    throw err("OUT_OF_RANGE", "pooled string range exceeds the decoded root pool", p, { index, length: len });
  }
  if (st.pool !== null && splitsPair(st.pool, end)) {
    throw err("OUT_OF_RANGE", "pooled string range splits a Unicode scalar value", p, { index, length: len });
  }
  st.q = end;
}

export function checkPoolConsumed(st: ValidationState): void {
  if (st.q !== st.poolLength) {
    throw err(
      "NON_CANONICAL",
      "pooled string ranges do not fully consume the decoded pool is not canonical",
      -1,
      { consumed: st.q, length: st.poolLength },
    );
  }
}

export function isU32(v: unknown): boolean {
  return Number.isInteger(v) && (v as number) >= 0 && (v as number) <= 0xffffffff;
}

const MASK_64 = (1n << 64n) - 1n;

export function read128(dv: DataView, p: number, le: boolean, signed: boolean): bigint {
  const low = dv.getBigUint64(le ? p : p + 8, le);
  const high = dv.getBigUint64(le ? p + 8 : p, le);
  const value = (high << 64n) | low;
  return signed ? BigInt.asIntN(128, value) : value;
}

export function write128(dv: DataView, p: number, v: bigint, le: boolean): void {
  const pattern = BigInt.asUintN(128, v);
  dv.setBigUint64(le ? p : p + 8, pattern & MASK_64, le);
  dv.setBigUint64(le ? p + 8 : p, pattern >> 64n, le);
}
