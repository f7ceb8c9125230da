import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import type { DecodedStringPool } from "./DecodedStringPool";

function invalidated(): FlatweaveError {
  return new FlatweaveError(
    FlatweaveErrorCode.SessionInvalidated,
    "pooled string view was invalidated by session reuse",
  );
}

/** A pooled string of a received message: a range of its decoded pool, sliced when the view is made. */
export class PooledStr {
  readonly pool: DecodedStringPool;
  readonly index: number;
  readonly #len: number;
  readonly #text: string;

  constructor(pool: DecodedStringPool, index: number, len: number) {
    this.pool = pool;
    this.index = index;
    this.#len = len;
    this.#text = pool.text.slice(index, index + len);
  }

  #check(): string {
    if (!this.pool.live) throw invalidated();
    return this.#text;
  }

  /** Length in UTF-16 code units. */
  get length(): number {
    this.#check();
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
