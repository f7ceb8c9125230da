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

/** Where a struct view is (message and record position) and the pooled string views it made there. */
export class PooledSlots {
  // Set by the constructor alone, which then needs no initializer of its own.
  declare c: MessageContext;
  declare b: number;
  declare readonly views: (PooledStr | null)[];

  /** `views` holds one null per pooled field. */
  constructor(c: MessageContext, b: number, views: null[]) {
    this.c = c;
    this.b = b;
    (this as { views: (PooledStr | null)[] }).views = views;
  }
}

/**
 * The pooled string view of the record at offset o of a struct view's record, kept in slot k while the view
 * stays on that record. The engine must not inline it: a loop that reads a row's fields has a budget of
 * inlined code, better spent on the number fields (whose values the engine then never allocates) than on a
 * copy of this per text, which makes a text whether inlined or not. So it carries a block that never runs,
 * there for its size alone, to stay above the engine's limit of 460 bytes of bytecode for what it inlines.
 * It names no imported binding: module runners that keep imports live read those through getters.
 */
export function pooledView(s: PooledSlots, o: number, k: number): PooledStr {
  const c = s.c;
  if (!c.live) throw stale();
  const p = s.b + o;
  const pool = c.pool as DecodedStringPool;
  const views = s.views;
  if (k < 0) {
    // Never taken: slots count from 0.
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
    s.b += o;
  }
  const kept = views[k] ?? null;
  if (kept !== null && kept.at === p && kept.pool === pool) return kept;
  const dv = c.dv;
  return (views[k] = new PooledStr(pool, dv.getUint32(p, true), dv.getUint32(p + 4, true), p));
}
