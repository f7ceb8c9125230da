import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import type { MessageContext } from "./context";
import { decodeCheckedUtf8, scanUtf8 } from "./utf8";

/**
 * A pool is decoded in pieces of at most about this many bytes, cut before a lead byte: each text stays
 * below the engine's large-object size even with two bytes a character, and so in its young generation,
 * where one large text per message would be collected at a high price. A character past ASCII that a long
 * run of ASCII follows ends its piece too (see `scanUtf8`).
 */
const SEGMENT_BYTES = 49152;

/**
 * Decoded text kept by pools that decoded theirs again after giving it up, in UTF-16 code units: the
 * oldest give theirs up once more, so that reading through many retained messages costs about their bytes.
 */
const REDECODED_BUDGET = 1 << 22;

const kept: (DecodedStringPool | undefined)[] = [];
const keptUnits: number[] = [];
let keptHead = 0;
let keptTotal = 0;

function keep(pool: DecodedStringPool, units: number): void {
  kept.push(pool);
  keptUnits.push(units);
  keptTotal += units;
  while (keptTotal > REDECODED_BUDGET && keptHead < kept.length - 1) {
    const oldest = kept[keptHead] as DecodedStringPool;
    keptTotal -= keptUnits[keptHead] as number;
    kept[keptHead++] = undefined;
    oldest.forgetDecodedText();
  }
  if (keptHead > 1024 && keptHead * 2 > kept.length) {
    kept.splice(0, keptHead);
    keptUnits.splice(0, keptHead);
    keptHead = 0;
  }
}

/**
 * The string pool of one pooled message. Its text is decoded once, piece by piece as it is first read (and
 * again only after it was given up); a validated pool knows its length without having been decoded.
 */
export class DecodedStringPool {
  /** The pool's own UTF-8 bytes, a window of the message. */
  readonly bytes: Uint8Array;
  /** Length of the decoded text in UTF-16 code units. */
  readonly length: number;
  /** True when the text holds surrogates, so that a range can end inside a pair. */
  readonly wide: boolean;
  /** False once its message's context is retired (a session moved on). */
  live: boolean;
  /** Byte and UTF-16 starts of the segments, each list closed by the total. */
  readonly #byteStarts: number[];
  readonly #unitStarts: number[];
  #texts: (string | undefined)[];
  /** Set once the text was given up: decoding it again counts against what stays decoded. */
  #released = false;
  /** The segment read last, as [#from, #to) of the pool: most reads fall in it. */
  #current = "";
  #from = 1;
  #to = 0;
  #last = 0;

  private constructor(
    ctx: MessageContext,
    bytes: Uint8Array,
    byteStarts: number[],
    unitStarts: number[],
    texts: (string | undefined)[],
    wide: boolean,
  ) {
    this.bytes = bytes;
    this.live = ctx.live;
    this.#byteStarts = byteStarts;
    this.#unitStarts = unitStarts;
    this.#texts = texts;
    this.length = unitStarts[unitStarts.length - 1] as number;
    this.wide = wide;
  }

  /**
   * Checks the bytes strictly as UTF-8 (a leading byte order mark is kept as text) and measures them,
   * decoding nothing: the text is decoded when it is first read. Undefined when the bytes are not UTF-8.
   */
  static validate(ctx: MessageContext, bytes: Uint8Array): DecodedStringPool | undefined {
    const scan = scanUtf8(bytes, SEGMENT_BYTES);
    if (scan === undefined) return undefined;
    const texts = new Array<string | undefined>(scan.byteStarts.length - 1);
    return new DecodedStringPool(ctx, bytes, scan.byteStarts, scan.unitStarts, texts, scan.pairs);
  }

  /** The whole decoded text. */
  get text(): string {
    return this.slice(0, this.length);
  }

  /** Text [start, end) of the pool (UTF-16 positions within it). */
  slice(start: number, end: number): string {
    const from = this.#from;
    if (start >= from && end <= this.#to) return this.#current.slice(start - from, end - from);
    return this.#sliceElsewhere(start, end);
  }

  /**
   * A range outside the current segment, found, decoded and joined in this one function: the engine inlines
   * what a text's reader calls until a budget of code per caller runs out, and this path, taken now and then,
   * is written to be too large for that, so that the budget goes to the usual reads.
   */
  #sliceElsewhere(start: number, end: number): string {
    // Unchecked messages may hold ranges past the pool; like a string's slice, they are clamped.
    end = Math.min(end, this.length);
    if (end <= start) return "";
    const starts = this.#unitStarts;
    // The segment holding start: reads go mostly in order, so the last one and the next are tried first.
    let k = this.#last;
    if (start >= (starts[k + 1] as number) && start < (starts[k + 2] as number)) k++;
    else if (!(start >= (starts[k] as number) && start < (starts[k + 1] as number))) {
      let low = 0;
      let high = starts.length - 2;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if ((starts[middle] as number) <= start) low = middle;
        else high = middle - 1;
      }
      k = low;
    }
    let text = "";
    for (;;) {
      const from = starts[k] as number;
      const to = starts[k + 1] as number;
      let piece = this.#texts[k];
      if (piece === undefined) {
        const decoded = decodeCheckedUtf8(this.bytes.subarray(this.#byteStarts[k], this.#byteStarts[k + 1]));
        // Only bytes changed after they were validated can fail here.
        if (decoded === undefined || decoded.length !== to - from) {
          throw new FlatweaveError(FlatweaveErrorCode.InvalidUtf8, "invalid UTF-8 in pooled root stringPool");
        }
        piece = this.#texts[k] = decoded;
        if (this.#released) keep(this, decoded.length);
      }
      // It becomes the current segment.
      this.#current = piece;
      this.#from = from;
      this.#to = to;
      this.#last = k;
      text += piece.slice(Math.max(start, from) - from, Math.min(end, to) - from);
      if (end <= to) return text;
      k++;
    }
  }

  /** The UTF-16 code unit at position i (0 ≤ i < length). */
  charCodeAt(i: number): number {
    return this.slice(i, i + 1).charCodeAt(0);
  }

  /** Drops the decoded text; it is decoded again from the bytes when next read. */
  forgetDecodedText(): void {
    this.#released = true;
    this.#texts = new Array<string | undefined>(this.#texts.length);
    this.#current = "";
    this.#from = 1;
    this.#to = 0;
  }
}
