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

  #check(): string {
    const pool = this.pool;
    if (!pool.live) throw invalidated();
    return (this.#text ??= pool.slice(this.index, this.index + this.#len));
  }

  /** Length in UTF-16 code units. */
  get length(): number {
    if (!this.pool.live) throw invalidated();
    return this.#len;
  }

  get value(): string {
    return this.#check();
  }

  asString(): string {
    return this.#check();
  }

  decode(): string {
    return this.#check();
  }

  decodeIntoCache(): string {
    return this.#check();
  }

  toString(): string {
    return this.#check();
  }

  valueOf(): string {
    return this.#check();
  }
}
