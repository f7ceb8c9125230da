import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import type { MessageContext } from "./context";
import { placeRunText, readRunText } from "./textRuns";
import { decodeShortAscii, decodeUtf8 } from "./utf8";

function invalidated(): FlatweaveError {
  return new FlatweaveError(
    FlatweaveErrorCode.SessionInvalidated,
    "UTF-8 view was invalidated by session reuse",
  );
}

/** Where a text lies: code units [from, to) of `text`. */
export interface TextRange {
  text: string;
  from: number;
  to: number;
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

  /**
   * Sets `out` to where the text lies without making a string of it: in the decoded run that
   * `decodeIntoCache` would slice it from, or, when it is decoded on its own (as strictly), in that text.
   * Reading many texts this way keeps a few long strings instead of one per text.
   */
  decodeRange(out: TextRange): void {
    if (this.#generation !== this.#ctx.generation) throw invalidated();
    if (this.#cache === undefined) {
      const from = this.#length === 0 ? -1 : placeRunText(this.#ctx, this.#start, this.#length);
      if (from >= 0) {
        const run = this.#ctx.textRun as NonNullable<MessageContext["textRun"]>;
        out.text = run.text;
        out.from = from;
        out.to = run.unit;
        return;
      }
      this.#cache = this.decode();
    }
    out.text = this.#cache;
    out.from = 0;
    out.to = this.#cache.length;
  }

  toString(): string {
    return this.decodeIntoCache();
  }
}
