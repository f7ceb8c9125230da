import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import type { MessageContext } from "./context";
import { decodeUtf8 } from "./utf8";

/**
 * A pool is decoded in pieces of about this many bytes, cut before a lead byte: each text stays below the
 * engine's large-object size even with two bytes a character, and so in its young generation, where one
 * large text per message would be collected at a high price.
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

const SURROGATE = /[\uD800-\uDFFF]/;

function isContinuation(byte: number | undefined): boolean {
  return byte !== undefined && (byte & 0xc0) === 0x80;
}

/** The string pool of one pooled message, decoded once (and again only after it gave its text up). */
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
  #decoded = false;
  #last = 0;

  private constructor(ctx: MessageContext, bytes: Uint8Array, byteStarts: number[], texts: string[]) {
    this.bytes = bytes;
    this.#ctx = ctx;
    this.#generation = ctx.generation;
    this.#byteStarts = byteStarts;
    this.#texts = texts;
    const unitStarts = [0];
    let units = 0;
    for (const text of texts) unitStarts.push((units += text.length));
    this.#unitStarts = unitStarts;
    this.length = units;
    // Quick for texts of one-byte characters, which cannot hold surrogates at all.
    this.wide = units !== bytes.length && texts.some((text) => SURROGATE.test(text));
    this.#decoded = true;
  }

  /** Decodes strictly (a leading byte order mark kept); undefined when the bytes are not UTF-8. */
  static decode(ctx: MessageContext, bytes: Uint8Array): DecodedStringPool | undefined {
    const byteStarts = [0];
    const texts: string[] = [];
    let start = 0;
    while (start < bytes.length) {
      let end = Math.min(start + SEGMENT_BYTES, bytes.length);
      // Never inside a sequence: at most three continuation bytes follow a lead byte.
      for (let back = 0; back < 3 && end < bytes.length && isContinuation(bytes[end]); back++) end--;
      const text = decodeUtf8(bytes.subarray(start, end));
      if (text === undefined) return undefined;
      texts.push(text);
      byteStarts.push(end);
      start = end;
    }
    return new DecodedStringPool(ctx, bytes, byteStarts, texts);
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
    // Unchecked messages may hold ranges past the pool; like a string's slice, they are clamped.
    end = Math.min(end, this.length);
    if (end <= start) return "";
    // Most pools are one piece.
    if (this.#texts.length === 1) return (this.#texts[0] ?? this.#segment(0)).slice(start, end);
    let k = this.#segmentOf(start);
    const starts = this.#unitStarts;
    const from = starts[k] as number;
    if (end <= (starts[k + 1] as number)) return this.#segment(k).slice(start - from, end - from);
    let text = this.#segment(k).slice(start - from);
    while (end > (starts[++k] as number)) {
      const at = starts[k] as number;
      text += this.#segment(k).slice(0, Math.min(end, starts[k + 1] as number) - at);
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
    if (!this.#decoded) return;
    this.#texts = new Array<string | undefined>(this.#texts.length);
    this.#decoded = false;
  }

  /** The segment holding position i; reads go mostly in order, so the last one is tried first. */
  #segmentOf(i: number): number {
    const starts = this.#unitStarts;
    const last = this.#last;
    if (i >= (starts[last] as number) && i < (starts[last + 1] as number)) return last;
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

  #segment(k: number): string {
    const text = this.#texts[k];
    if (text !== undefined) return text;
    const again = decodeUtf8(this.bytes.subarray(this.#byteStarts[k], this.#byteStarts[k + 1]));
    // Only bytes changed after they were parsed can fail here.
    const units = (this.#unitStarts[k + 1] as number) - (this.#unitStarts[k] as number);
    if (again === undefined || again.length !== units) {
      throw new FlatweaveError(FlatweaveErrorCode.InvalidUtf8, "invalid UTF-8 in pooled root stringPool");
    }
    this.#texts[k] = again;
    this.#decoded = true;
    keep(this, again.length);
    return again;
  }
}
