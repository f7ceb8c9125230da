import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import type { MessageContext } from "./context";
import { decodeUtf8, scanUtf8 } from "./utf8";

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
  readonly #ctx: MessageContext;
  readonly #generation: number;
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
    this.#ctx = ctx;
    this.#generation = ctx.generation;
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

  get live(): boolean {
    return this.#ctx.generation === this.#generation;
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

  /** A range outside the current segment: kept apart so that the usual read stays small enough to inline. */
  #sliceElsewhere(start: number, end: number): string {
    // Unchecked messages may hold ranges past the pool; like a string's slice, they are clamped.
    end = Math.min(end, this.length);
    if (end <= start) return "";
    let k = this.#segmentOf(start);
    const starts = this.#unitStarts;
    const at = starts[k] as number;
    if (end <= (starts[k + 1] as number)) return this.#segment(k).slice(start - at, end - at);
    let text = this.#segment(k).slice(start - at);
    while (end > (starts[++k] as number)) {
      const next = starts[k] as number;
      text += this.#segment(k).slice(0, Math.min(end, starts[k + 1] as number) - next);
    }
    return text;
  }

  /** The UTF-16 code unit at position i (0 ≤ i < length). */
  charCodeAt(i: number): number {
    const k = this.#segmentOf(i);
    return this.#segment(k).charCodeAt(i - (this.#unitStarts[k] as number));
  }

  /** Drops the decoded text; it is decoded again from the bytes when next read. */
  forgetDecodedText(): void {
    this.#released = true;
    this.#texts = new Array<string | undefined>(this.#texts.length);
    this.#current = "";
    this.#from = 1;
    this.#to = 0;
  }

  /** The segment holding position i; reads go mostly in order, so the last one is tried first. */
  #segmentOf(i: number): number {
    const starts = this.#unitStarts;
    const last = this.#last;
    if (i >= (starts[last] as number) && i < (starts[last + 1] as number)) return last;
    if (i >= (starts[last + 1] as number) && i < (starts[last + 2] as number)) return (this.#last = last + 1);
    let low = 0;
    let high = starts.length - 2;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if ((starts[middle] as number) <= i) low = middle;
      else high = middle - 1;
    }
    this.#last = low;
    return low;
  }

  /** The text of segment k, decoded when first needed; it becomes the current segment. */
  #segment(k: number): string {
    let text = this.#texts[k];
    if (text === undefined) {
      const decoded = decodeUtf8(this.bytes.subarray(this.#byteStarts[k], this.#byteStarts[k + 1]));
      // Only bytes changed after they were validated can fail here.
      const units = (this.#unitStarts[k + 1] as number) - (this.#unitStarts[k] as number);
      if (decoded === undefined || decoded.length !== units) {
        throw new FlatweaveError(FlatweaveErrorCode.InvalidUtf8, "invalid UTF-8 in pooled root stringPool");
      }
      text = this.#texts[k] = decoded;
      if (this.#released) keep(this, decoded.length);
    }
    this.#current = text;
    this.#from = this.#unitStarts[k] as number;
    this.#to = this.#unitStarts[k + 1] as number;
    return text;
  }
}
