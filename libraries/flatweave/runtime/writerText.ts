import { err } from "./checks";
import { encodeUtf8 } from "./pooledPlan";
import { findInvalidUtf8, utf8Length } from "./utf8";
import type { WriterState } from "./WriterState";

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
