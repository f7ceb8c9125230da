import { err } from "./checks";
import type { MessageContext } from "./context";
import type { ValidationState } from "./ValidationState";

const TABLE32_LIMIT = 2 ** 31 - 1;
const MAX = Number.MAX_SAFE_INTEGER;

function readWord(st: ValidationState, p: number, wide: boolean, le: boolean): number {
  if (!wide) return st.dv.getUint32(p, le);
  const value = st.dv.getBigUint64(p, le);
  if (value >> 63n !== 0n) throw err("BAD_TABLE_FOOTER", "Table64 word has its serialized high bit set", p);
  if (value > BigInt(MAX)) throw err("OUT_OF_RANGE", "Table64 word exceeds 2^53-1", p, value);
  return Number(value);
}

/** Reads and checks the chunk table of a table32 or table64 message; fills the chunk starts. */
export function readTable(
  st: ValidationState,
  wide: boolean,
  le: boolean,
  rootSize: number,
  maximumMessageBytes: number,
): void {
  const word = wide ? 8 : 4;
  const name = wide ? "Table64" : "Table32";
  const len = st.len;
  const limit = wide ? maximumMessageBytes : Math.min(TABLE32_LIMIT, maximumMessageBytes);
  if (len < 2 * word || len % word !== 0 || len > limit) {
    throw err("BAD_TABLE_FOOTER", `invalid ${name} message length`, -1, len);
  }
  const footerAt = len - word;
  const footer = readWord(st, footerAt, wide, le);
  if (!wide && footer > 0x7fffffff) throw err("BAD_TABLE_FOOTER", "Table32 footer high bit is set", footerAt);
  const tableBytes = footer - (footer % word);
  if (tableBytes < 2 * word || tableBytes > len)
    throw err("BAD_TABLE_FOOTER", `invalid ${name} footer`, footerAt);
  const tableStart = len - tableBytes;
  const chunkCount = tableBytes / word - 1;
  const starts: number[] = new Array<number>(chunkCount + 1);
  let sum = 0;
  for (let k = 0; k < chunkCount; k++) {
    const at = tableStart + k * word;
    const span = readWord(st, at, wide, le);
    if (!wide && span > 0x7fffffff) throw err("BAD_TABLE_FOOTER", "Table32 span high bit is set", at);
    starts[k] = sum;
    sum += span;
    if (sum > limit) throw err("BAD_TABLE_SUM", `${name} span sum exceeds configured limits`, at);
  }
  starts[chunkCount] = sum;
  if (sum + tableBytes + (footer % word) !== len) {
    throw err("BAD_TABLE_SUM", `${name} spans do not sum to message length`, -1, { sum, length: len });
  }
  const prefix = tableStart - sum;
  if (prefix !== footer % word)
    throw err("BAD_TABLE_FOOTER", `${name} table prefix is inconsistent with spans`, sum);
  if (st.canonical) {
    for (let i = sum; i < tableStart; i++) {
      if (st.b[i] !== 0) throw err("NON_CANONICAL", `${name} table prefix is not zero`, i);
    }
  }
  if (chunkCount < 1) throw err("BAD_CHUNK_SIZE", "table contains no root chunk");
  if ((starts[1] as number) !== rootSize) {
    throw err("BAD_CHUNK_SIZE", "root chunk span does not match the selected root layout", 0, {
      expectedSize: rootSize,
      actualSize: starts[1],
    });
  }
  st.chunkStarts = starts;
  st.ctx.chunkStarts = starts;
  st.chunkCount = chunkCount;
  st.used = new Uint8Array(chunkCount);
  st.used[0] = 1;
  st.visited = 1;
  st.lastChunk = 0;
}

export function checkChunkRange(st: ValidationState, k: number): void {
  if (k < 1 || k >= st.chunkCount)
    throw err("BAD_CHUNK_INDEX", "reference chunk index is outside the data table", -1, k);
}

/** Resolves a reference to chunk k; returns the payload position. */
export function resolveChunk(st: ValidationState, k: number, z: number, a: number, p: number): number {
  if (k < 1 || k >= st.chunkCount)
    throw err("BAD_CHUNK_INDEX", "reference chunk index is outside the data table", p, k);
  if (st.used[k] !== 0) throw err("REUSED_CHUNK", "non-empty chunk is referenced more than once", p, k);
  const start = st.chunkStarts[k] as number;
  const end = st.chunkStarts[k + 1] as number;
  const rem = start % a;
  const t = rem === 0 ? start : start + (a - rem);
  if (end - t !== z) {
    throw err("BAD_CHUNK_SIZE", "referenced chunk has the wrong exact payload size", p, {
      expectedSize: z,
      actualSize: end - t,
    });
  }
  if (st.canonical) {
    if (k !== st.lastChunk + 1)
      throw err("NON_CANONICAL", "table chunk encounter order is not canonical", p, k);
    for (let i = start; i < t; i++) {
      if (st.b[i] !== 0) throw err("NON_CANONICAL", "chunk alignment prefix is not zero", i);
    }
  }
  st.lastChunk = k;
  st.used[k] = 1;
  st.visited++;
  return t;
}

export function checkChunksUsed(st: ValidationState): void {
  if (st.visited !== st.chunkCount) {
    throw err("UNREFERENCED_CHUNK", "table contains an unreferenced data chunk", -1, {
      visited: st.visited,
      chunks: st.chunkCount,
    });
  }
}

/** Chunk starts of a table message, computed once per context (no checks: the bytes are trusted or validated). */
export function chunkStartsOf(ctx: MessageContext, wide: boolean, le: boolean): number[] {
  if (ctx.chunkStarts !== null) return ctx.chunkStarts;
  const dv = ctx.dv;
  const word = wide ? 8 : 4;
  const read = (p: number): number => (wide ? Number(dv.getBigUint64(p, le)) : dv.getUint32(p, le));
  const len = ctx.length;
  const footer = len >= word ? read(len - word) : 0;
  const tableStart = len - (footer - (footer % word));
  const count = Math.max(0, (len - tableStart) / word - 1);
  const starts = [0];
  for (let k = 0; k < count; k++) starts.push((starts[k] as number) + read(tableStart + k * word));
  ctx.chunkStarts = starts;
  return starts;
}

/** Payload position of chunk k: its start rounded up to the payload alignment. */
export function chunkTarget(ctx: MessageContext, k: number, a: number, wide: boolean, le: boolean): number {
  const start = chunkStartsOf(ctx, wide, le)[k] ?? 0;
  const rem = start % a;
  return rem === 0 ? start : start + (a - rem);
}
