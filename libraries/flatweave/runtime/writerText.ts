import { err } from "./checks";
import { findInvalidUtf8, utf8Encoder, utf8Length } from "./utf8";
import type { WriterState } from "./WriterState";

const SHORT_TEXT = 48;

function unpaired(index: number): never {
  throw err("INPUT", "string contains an unpaired UTF-16 surrogate", index);
}

interface TextView {
  bytes(): unknown;
  readonly byteLength: number;
}

function isByteView(v: object): v is TextView {
  return (
    typeof (v as TextView).bytes === "function" && typeof (v as { decode?: unknown }).decode === "function"
  );
}

function viewBytes(v: TextView): Uint8Array {
  const bytes = v.bytes();
  if (!(bytes instanceof Uint8Array)) throw err("INPUT", "text view bytes() did not return Uint8Array");
  return bytes;
}

function decodeCached(v: object): string | undefined {
  const decode = (v as { decodeIntoCache?: unknown }).decodeIntoCache;
  return typeof decode === "function" ? String(decode.call(v)) : undefined;
}

/** UTF-8 length of a string value; kept in the state for the writing pass. */
export function textLength(v: unknown, ws: WriterState): number {
  let n: number;
  if (typeof v === "string") {
    n = utf8Length(v);
    if (n < 0) unpaired(-n - 1);
  } else if (v instanceof Uint8Array) {
    const bad = findInvalidUtf8(v, 0, v.length);
    if (bad >= 0) throw err("INVALID_UTF8", "invalid UTF-8", bad);
    n = v.length;
  } else if (v !== null && typeof v === "object" && isByteView(v)) {
    n = viewBytes(v).length;
  } else {
    const text = v !== null && typeof v === "object" ? decodeCached(v) : undefined;
    if (text === undefined) throw err("INPUT", "invalid string input");
    n = utf8Length(text);
    if (n < 0) unpaired(-n - 1);
  }
  ws.lens[ws.measuredTexts++] = n;
  return n;
}

export function nextTextLength(ws: WriterState): number {
  const n = ws.lens[ws.writtenTexts++];
  if (n === undefined || ws.writtenTexts > ws.measuredTexts) {
    throw err("INPUT", "input structure changed between measurement and writing");
  }
  return n;
}

const nativeWellFormed = (String.prototype as { isWellFormed?: () => boolean }).isWellFormed;

/** True when the text has no unpaired surrogate (the engine's own check where it has one). */
export function wellFormed(text: string): boolean {
  return nativeWellFormed !== undefined ? nativeWellFormed.call(text) : utf8Length(text) >= 0;
}

/**
 * Checks and encodes text at o[t] in one pass (o has room for 3 bytes per code unit); returns the bytes
 * written or -1 for an unpaired surrogate. Long texts go to the engine, whose fixed cost they outweigh.
 */
export function encodeUtf8(text: string, o: Uint8Array, t: number): number {
  const len = text.length;
  if (len > SHORT_TEXT) {
    const written = utf8Encoder.encodeInto(text, o.subarray(t)).written;
    // One byte a code unit is ASCII, which holds no surrogate; else the engine, which would have
    // replaced an unpaired one, is asked.
    return written === len || wellFormed(text) ? written : -1;
  }
  // ASCII four code units at a time; the rest, from the first group that is not, one at a time.
  let i = 0;
  let j = t;
  for (; i + 3 < len; i += 4) {
    const a = text.charCodeAt(i);
    const b = text.charCodeAt(i + 1);
    const c = text.charCodeAt(i + 2);
    const d = text.charCodeAt(i + 3);
    if ((a | b | c | d) >= 0x80) break;
    o[j] = a;
    o[j + 1] = b;
    o[j + 2] = c;
    o[j + 3] = d;
    j += 4;
  }
  for (; i < len; i++) {
    let c = text.charCodeAt(i);
    if (c < 0x80) o[j++] = c;
    else if (c < 0x800) {
      o[j++] = 0xc0 | (c >> 6);
      o[j++] = 0x80 | (c & 63);
    } else if (c >= 0xd800 && c <= 0xdfff) {
      const next = i + 1 < len ? text.charCodeAt(i + 1) : 0;
      if (c > 0xdbff || next < 0xdc00 || next > 0xdfff) return -1;
      c = 0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00);
      i++;
      o[j++] = 0xf0 | (c >> 18);
      o[j++] = 0x80 | ((c >> 12) & 63);
      o[j++] = 0x80 | ((c >> 6) & 63);
      o[j++] = 0x80 | (c & 63);
    } else {
      o[j++] = 0xe0 | (c >> 12);
      o[j++] = 0x80 | ((c >> 6) & 63);
      o[j++] = 0x80 | (c & 63);
    }
  }
  return j - t;
}

function changed(): never {
  throw err("INPUT", "invalid string changed after measurement input");
}

/** Writes the n measured bytes of a string value at t. */
export function writeText(ws: WriterState, v: unknown, t: number, n: number): void {
  let written: number;
  if (typeof v === "string") written = encodeUtf8(v, ws.o, t);
  else if (v instanceof Uint8Array) {
    if (v.length !== n) changed();
    ws.o.set(v, t);
    written = n;
  } else if (v !== null && typeof v === "object" && isByteView(v)) {
    const bytes = viewBytes(v);
    if (bytes.length !== n) changed();
    ws.o.set(bytes, t);
    written = n;
  } else {
    const text = v !== null && typeof v === "object" ? decodeCached(v) : undefined;
    written = text === undefined ? -1 : encodeUtf8(text, ws.o, t);
  }
  if (written !== n) changed();
}
