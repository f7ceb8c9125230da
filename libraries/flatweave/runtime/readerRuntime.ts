import type { FlatweaveError } from "../errors";
import {
  checkPoolConsumed,
  checkPooledRange,
  claimNoTable,
  decodePool,
  err,
  isU32,
  read128,
  readCount,
  readOffset,
  sliceSize,
  write128,
  zeroCheck,
} from "./checks";
import { stale, type MessageContext } from "./context";
import { DecodedStringPool } from "./DecodedStringPool";
import { PooledStr } from "./PooledStr";
import { checkChunkRange, chunkTarget, resolveChunk } from "./tableFormat";
import { findInvalidUtf8 } from "./utf8";
import { Utf8ViewImpl } from "./Utf8ViewImpl";

/** The method every generated view class uses to point at another message or position. */
export const REBIND = Symbol("flatweave.rebind");

/** The method of every view class that gives the decoded pool of the view's message (or null). */
export const POOL = Symbol("flatweave.pool");

/**
 * Lets the message of a view give up its pool's decoded text: a holder of many received messages (a table
 * stream's batches) keeps their bytes, and texts are decoded again, piece by piece, when next read.
 */
export function releaseDecodedText(view: unknown): void {
  if (view === null || typeof view !== "object" || !(POOL in view)) return;
  (view as { [POOL](): DecodedStringPool | null })[POOL]()?.forgetDecodedText();
}

function outside(index: number, length: number): FlatweaveError {
  return err("OUT_OF_RANGE", "index is outside the view", -1, { index, length });
}

function foreignCursor(): FlatweaveError {
  return err("INPUT", "cursor belongs to a different compiled layout");
}

function unknownTag(position: number, tag: number | bigint): FlatweaveError {
  return err("UNKNOWN_ENUM_TAG", "enum tag has no declared discriminant", position, tag);
}

function pooledAt(c: MessageContext, index: number, len: number): PooledStr {
  return new PooledStr(c.pool as DecodedStringPool, index, len);
}

/** Decodes the pool when no validation did (unchecked reads still decode it strictly). */
function ensurePool(c: MessageContext, p: number, target: (c: MessageContext, p: number) => number): void {
  const t = target(c, p);
  const high = c.dv.getUint32(p + 12, true);
  const n = high === 0 ? c.dv.getUint32(p + 8, true) : c.dv.getUint32(p + 8, true) + high * 4294967296;
  const pool = DecodedStringPool.validate(c, c.bytes.subarray(t, t + n));
  if (pool === undefined) throw err("INVALID_UTF8", "invalid UTF-8 in pooled root stringPool", t);
  c.pool = pool;
}

/** Everything generated reader and writer source calls, passed in as `rt`. */
export const readerRuntime = Object.freeze({
  REBIND,
  POOL,
  Utf8ViewImpl,
  PooledStr,
  stale,
  outside,
  foreignCursor,
  unknownTag,
  pooledAt,
  ensurePool,
  chunkTarget,
  err,
  readOffset,
  readCount,
  sliceSize,
  zeroCheck,
  claimNoTable,
  decodePool,
  checkPooledRange,
  checkPoolConsumed,
  resolveChunk,
  checkChunkRange,
  findInvalidUtf8,
  isU32,
  read128,
  write128,
});

export type ReaderRuntime = typeof readerRuntime;
