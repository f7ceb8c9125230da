import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import type { DecodedStringPool } from "./DecodedStringPool";

function invalidated(): FlatweaveError {
  return new FlatweaveError(
    FlatweaveErrorCode.SessionInvalidated,
    "pooled string view was invalidated by session reuse",
  );
}

/** A pooled string of a received message: a range of its decoded pool, sliced when first read. */
export class PooledStr {
  readonly pool: DecodedStringPool;
  readonly index: number;
  readonly #len: number;
  #text: string | undefined = undefined;

  constructor(pool: DecodedStringPool, index: number, len: number) {
    this.pool = pool;
    this.index = index;
    this.#len = len;
  }

  /** Length in UTF-16 code units. */
  get length(): number {
    if (!this.pool.live) throw invalidated();
    return this.#len;
  }

  get value(): string {
    const pool = this.pool;
    if (!pool.live) throw invalidated();
    return (this.#text ??= pool.slice(this.index, this.index + this.#len));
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
