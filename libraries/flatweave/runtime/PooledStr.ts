import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import { stale, type MessageContext } from "./context";
import type { DecodedStringPool } from "./DecodedStringPool";

function invalidated(): FlatweaveError {
  return new FlatweaveError(
    FlatweaveErrorCode.SessionInvalidated,
    "pooled string view was invalidated by session reuse",
  );
}

/** Where a pooled string view keeps its text. */
const TEXT = Symbol("flatweave.text");

/**
 * A pooled string of a received message: a range of its decoded pool, sliced when the view is made. Its
 * members are each a check and a field, few bytes of code, so that the engine inlines them wherever they
 * are read; its properties are set by the constructor alone, which then needs no initializer of its own.
 */
export class PooledStr {
  declare readonly pool: DecodedStringPool;
  declare readonly index: number;
  declare readonly [TEXT]: string;
  /** Where its record is in the message (-1 when not known), so that a row view can keep it. */
  declare readonly at: number;

  constructor(pool: DecodedStringPool, index: number, len: number, at = -1) {
    (this as { pool: DecodedStringPool }).pool = pool;
    (this as { index: number }).index = index;
    (this as { at: number }).at = at;
    (this as { [TEXT]: string })[TEXT] = pool.slice(index, index + len);
  }

  /** Length in UTF-16 code units. */
  get length(): number {
    if (!this.pool.live) throw invalidated();
    return this[TEXT].length;
  }

  get value(): string {
    if (!this.pool.live) throw invalidated();
    return this[TEXT];
  }

  asString(): string {
    return this.value;
  }

  decode(): string {
    return this.value;
  }

  decodeIntoCache(): string {
    return this.value;
  }

  toString(): string {
    return this.value;
  }

  valueOf(): string {
    return this.value;
  }
}

/**
 * The pooled string view of the record at position p of a message: `kept`, the view a struct view made
 * for that field before, when it was made for this record of this message, else a new one. The engine must
 * not inline it: a loop that reads a row's fields has a budget of inlined code, better spent on the number
 * fields (whose values the engine then never allocates) than on a copy of this per text, which makes a text
 * whether inlined or not. So it carries a block that never runs, there for its size alone, to stay above the
 * engine's limit of 460 bytes of bytecode for what it inlines. It names no imported binding: module runners
 * that keep imports live read those through getters.
 */
export function pooledView(c: MessageContext, p: number, kept: PooledStr | undefined): PooledStr {
  if (!c.live) throw stale();
  const pool = c.pool as DecodedStringPool;
  // Never taken (positions count from 0): each part of the text takes a few bytes of bytecode.
  if (p < 0)
    c.length +=
      `${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}${p}`.length;
  if (kept !== undefined && kept.at === p && kept.pool === pool) return kept;
  const dv = c.dv;
  return new PooledStr(pool, dv.getUint32(p, true), dv.getUint32(p + 4, true), p);
}
