import { FlatweaveError, FlatweaveErrorCode } from "../errors";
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
