/**
 * Length of the well-formed sequence of two to four bytes that starts at bytes[i] (a byte of 0x80 or
 * more) and ends before `end`, or 0 (strict RFC 3629: no overlong forms, surrogates or values past U+10FFFF).
 */
function sequenceAt(bytes: Uint8Array, i: number, end: number): number {
  const b = bytes[i] as number;
  let need: number;
  let lo = 0x80;
  let hi = 0xbf;
  if (b >= 0xc2 && b <= 0xdf) need = 1;
  else if (b >= 0xe0 && b <= 0xef) {
    need = 2;
    if (b === 0xe0) lo = 0xa0;
    else if (b === 0xed) hi = 0x9f;
  } else if (b >= 0xf0 && b <= 0xf4) {
    need = 3;
    if (b === 0xf0) lo = 0x90;
    else if (b === 0xf4) hi = 0x8f;
  } else return 0;
  if (i + need >= end) return 0;
  const second = bytes[i + 1] as number;
  if (second < lo || second > hi) return 0;
  for (let k = 2; k <= need; k++) if (((bytes[i + k] as number) & 0xc0) !== 0x80) return 0;
  return need + 1;
}

/** Position of the first byte of the first malformed sequence in bytes[start, end), or -1 (strict RFC 3629). */
export function findInvalidUtf8(bytes: Uint8Array, start: number, end: number): number {
  let i = start;
  while (i < end) {
    if ((bytes[i] as number) < 0x80) {
      i++;
      continue;
    }
    const length = sequenceAt(bytes, i, end);
    if (length === 0) return i;
    i += length;
  }
  return -1;
}

const strictDecoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

/** Texts up to this many bytes are tried as ASCII first. */
const SHORT_ASCII_BYTES = 24;

/**
 * bytes[start, start + length) as text when they are few and all ASCII, else undefined. A call to the
 * engine's decoder (and the window it needs) costs more than building a short text byte by byte, and
 * most texts of a message are short names and codes.
 */
export function decodeShortAscii(bytes: Uint8Array, start: number, length: number): string | undefined {
  if (length > SHORT_ASCII_BYTES) return undefined;
  let text = "";
  for (let i = start, end = start + length; i < end; i++) {
    const byte = bytes[i] as number;
    if (byte >= 0x80) return undefined;
    text += String.fromCharCode(byte);
  }
  return text;
}

/** Strict decoding that keeps a leading byte order mark; undefined when the bytes are not UTF-8. */
export function decodeUtf8(bytes: Uint8Array): string | undefined {
  try {
    return strictDecoder.decode(bytes);
  } catch {
    return undefined;
  }
}

const lenientDecoder = new TextDecoder("utf-8", { ignoreBOM: true });

/**
 * Decoding of bytes that were checked as UTF-8 before, as `decodeUtf8` does: the lenient decoder skips the
 * check the strict one makes again, and a text without a replacement character came from well-formed bytes
 * (every malformed sequence decodes to one); only a text that holds one is decoded strictly again.
 */
export function decodeCheckedUtf8(bytes: Uint8Array): string | undefined {
  const text = lenientDecoder.decode(bytes);
  return text.indexOf("\ufffd") < 0 ? text : decodeUtf8(bytes);
}

export const utf8Encoder = new TextEncoder();

/** UTF-8 byte length of well-formed UTF-16 text, or the index of its first unpaired surrogate as -(i + 1). */
export function utf8Length(text: string): number {
  let n = 0;
  const len = text.length;
  for (let i = 0; i < len; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdfff) {
      const next = i + 1 < len ? text.charCodeAt(i + 1) : 0;
      if (c > 0xdbff || next < 0xdc00 || next > 0xdfff) return -(i + 1);
      n += 4;
      i++;
    } else n += 3;
  }
  return n;
}

/** What a strict scan of UTF-8 found: its length in UTF-16 code units and where its pieces start. */
export interface Utf8Scan {
  readonly units: number;
  /** True when it holds characters beyond the basic plane, which take two code units. */
  readonly pairs: boolean;
  /** Byte and UTF-16 starts of the pieces, each cut before a character; closed by the totals. */
  readonly byteStarts: number[];
  readonly unitStarts: number[];
}

/**
 * A piece also ends right after a character past ASCII when at least this many ASCII bytes follow it: the
 * engine's decoder copies ASCII fast but decodes everything after a piece's first other character byte by
 * byte, several times slower, and a call of its own costs about what a hundred such bytes do.
 */
export const ASCII_CUT_BYTES = 256;

/**
 * The runtime's own ASCII test, where it has one (a server-side runtime does, a browser does not): it reads
 * many bytes at once, where a script can only go a word at a time.
 */
const nativeIsAscii = ((): ((bytes: Uint8Array) => boolean) | undefined => {
  const host = (globalThis as { process?: { getBuiltinModule?: (id: string) => unknown } }).process;
  const buffer = host?.getBuiltinModule?.("node:buffer") as { isAscii?: unknown } | undefined;
  return typeof buffer?.isAscii === "function"
    ? (buffer.isAscii as (bytes: Uint8Array) => boolean)
    : undefined;
})();

/** Below this many bytes a call of the native test costs more than the words it saves. */
const NATIVE_ASCII_BYTES = 256;

const NO_WORDS = new Uint32Array(0);

/** Four words from words[w], or'd. */
function quad(words: Uint32Array, w: number): number {
  return (
    (words[w] as number) | (words[w + 1] as number) | (words[w + 2] as number) | (words[w + 3] as number)
  );
}

/** The scan of bytes known to be ASCII: one code unit a byte, pieces of `piece` bytes. */
function asciiScan(n: number, piece: number): Utf8Scan {
  const byteStarts = [0];
  for (let at = piece; at < n; at += piece) byteStarts.push(at);
  byteStarts.push(n);
  return { units: n, pairs: false, byteStarts, unitStarts: byteStarts.slice() };
}

/**
 * Checks bytes strictly as UTF-8 (as the engine's fatal decoder does) and counts their UTF-16 code units
 * without building any text; undefined when they are not UTF-8. Pieces are at most `piece` bytes, and a
 * character past ASCII that a long ASCII run follows closes its piece. Runs of ASCII are passed as aligned
 * words, thirty-two bytes at a time: the loop's own steps, not its reads, bound its speed.
 */
export function scanUtf8(bytes: Uint8Array, piece: number): Utf8Scan | undefined {
  const n = bytes.length;
  if (n >= NATIVE_ASCII_BYTES && nativeIsAscii?.(bytes) === true) return asciiScan(n, piece);
  // Byte i is in word (i - head) / 4 of the aligned words.
  const head = Math.min(n, (4 - (bytes.byteOffset & 3)) & 3);
  // When the window ends before its first aligned word, head is its end: no word starts there.
  const words =
    n - head >= 4 ? new Uint32Array(bytes.buffer, bytes.byteOffset + head, (n - head) >> 2) : NO_WORDS;
  const byteStarts = [0];
  const unitStarts = [0];
  // Bytes that add no code unit of their own: continuation bytes, less one per four-byte character.
  let extra = 0;
  let pairs = false;
  let next = piece;
  // Where the last character past ASCII ended, a cut kept until the next one shows whether it pays.
  let afterWide = -1;
  let afterWideUnits = 0;
  let i = 0;
  while (i < n) {
    if (i >= next) {
      if (afterWide > 0 && i - afterWide >= ASCII_CUT_BYTES) {
        byteStarts.push(afterWide);
        unitStarts.push(afterWideUnits);
      }
      afterWide = -1;
      byteStarts.push(i);
      unitStarts.push(i - extra);
      next = i + piece;
    }
    const end = next < n ? next : n;
    while (i < end && ((i - head) & 3) !== 0 && (bytes[i] as number) < 0x80) i++;
    if (i >= head && ((i - head) & 3) === 0) {
      let w = (i - head) >> 2;
      const last = ((end - head) >> 2) - 4;
      while (w <= last - 4 && ((quad(words, w) | quad(words, w + 4)) & 0x80808080) === 0) w += 8;
      // Fewer than eight clean words are left before a high bit or the end.
      if (w <= last && (quad(words, w) & 0x80808080) === 0) w += 4;
      i = head + (w << 2);
    }
    while (i < end && (bytes[i] as number) < 0x80) i++;
    if (i >= end) continue;
    const length = sequenceAt(bytes, i, n);
    if (length === 0) return undefined;
    if (afterWide > 0 && i - afterWide >= ASCII_CUT_BYTES) {
      byteStarts.push(afterWide);
      unitStarts.push(afterWideUnits);
    }
    // Two or three bytes make one code unit; four make a surrogate pair.
    extra += length === 4 ? 2 : length - 1;
    if (length === 4) pairs = true;
    i += length;
    afterWide = i;
    afterWideUnits = i - extra;
  }
  if (afterWide > 0 && afterWide < n && n - afterWide >= ASCII_CUT_BYTES) {
    byteStarts.push(afterWide);
    unitStarts.push(afterWideUnits);
  }
  byteStarts.push(n);
  unitStarts.push(n - extra);
  return { units: n - extra, pairs, byteStarts, unitStarts };
}
