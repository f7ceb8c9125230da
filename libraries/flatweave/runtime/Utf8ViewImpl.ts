import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import type { MessageContext } from "./context";
import { readRunText } from "./textRuns";
import { decodeShortAscii, decodeUtf8 } from "./utf8";

function invalidated(): FlatweaveError {
  return new FlatweaveError(
    FlatweaveErrorCode.SessionInvalidated,
    "UTF-8 view was invalidated by session reuse",
  );
}

/** A string of a message: its UTF-8 bytes in place, decoded on request. */
export class Utf8ViewImpl {
  readonly #ctx: MessageContext;
  readonly #generation: number;
  readonly #start: number;
  readonly #length: number;
  #cache: string | undefined;

  constructor(ctx: MessageContext, start: number, length: number) {
    this.#ctx = ctx;
    this.#generation = ctx.generation;
    this.#start = start;
    this.#length = length;
  }

  get byteLength(): number {
    if (this.#generation !== this.#ctx.generation) throw invalidated();
    return this.#length;
  }

  /** The zero-copy byte window of the message. */
  bytes(): Uint8Array {
    if (this.#generation !== this.#ctx.generation) throw invalidated();
    return this.#ctx.bytes.subarray(this.#start, this.#start + this.#length);
  }

  /** Strict decoding on every call; a leading byte order mark is kept. */
  decode(): string {
    if (this.#generation !== this.#ctx.generation) throw invalidated();
    const text = decodeShortAscii(this.#ctx.bytes, this.#start, this.#length) ?? decodeUtf8(this.bytes());
    if (text === undefined)
      throw new FlatweaveError(FlatweaveErrorCode.InvalidUtf8, "invalid UTF-8", this.#start);
    return text;
  }

  /** Decoded once; texts read one after another are slices of one decoded run of the message. */
  decodeIntoCache(): string {
    if (this.#generation !== this.#ctx.generation) throw invalidated();
    if (this.#cache === undefined)
      this.#cache = readRunText(this.#ctx, this.#start, this.#length) ?? this.decode();
    return this.#cache;
  }

  toString(): string {
    return this.decodeIntoCache();
  }
}
