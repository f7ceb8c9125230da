import type { MessageContext } from "./context";
import { decodeUtf8, findInvalidUtf8 } from "./utf8";

/**
 * A run is at most this many bytes, cut before a character: its text stays below the engine's large-object
 * size even with two bytes a character, as the pool's segments do.
 */
const RUN_BYTES = 49152;

const WIDE = /[\u0080-\uffff]/g;

/**
 * Well-formed UTF-8 bytes of a message decoded with one call of the engine's decoder, so that texts written
 * one after another (as the writers place a message's texts) are slices of it: a call for each of thousands
 * of short texts costs far more than the bytes it decodes. Byte and UTF-16 positions are followed from
 * text to text: they agree across ASCII, which the engine finds, and other characters are counted.
 */
export interface TextRun {
  readonly generation: number;
  readonly end: number;
  readonly text: string;
  /** Where the last text read from the run ended: a byte position on a character's start, and in `text`. */
  byte: number;
  unit: number;
  /** The position in `text` of its first character past ASCII from `unit` on (its length when none). */
  wide: number;
}

function nextWide(text: string, from: number): number {
  WIDE.lastIndex = from;
  const found = WIDE.exec(text);
  return found === null ? text.length : found.index;
}

/** UTF-16 code units of the well-formed UTF-8 bytes [from, to): one per character, two past U+FFFF. */
function unitsBetween(bytes: Uint8Array, from: number, to: number): number {
  let units = 0;
  for (let i = from; i < to; i++) {
    const b = bytes[i] as number;
    if ((b & 0xc0) !== 0x80) units += b >= 0xf0 ? 2 : 1;
  }
  return units;
}

/** The well-formed UTF-8 that starts at `start` and holds at least [start, end), decoded; else undefined. */
function openRun(ctx: MessageContext, start: number, end: number): TextRun | undefined {
  const bytes = ctx.bytes;
  let limit = Math.min(ctx.length, start + RUN_BYTES);
  if (end > limit) return undefined;
  // Cut before the character that the limit falls in.
  while (limit > end && limit < ctx.length && ((bytes[limit] as number) & 0xc0) === 0x80) limit--;
  let text = decodeUtf8(bytes.subarray(start, limit));
  if (text === undefined) {
    // Bytes that are not text follow: the run is the well-formed part before them.
    const malformed = findInvalidUtf8(bytes, start, limit);
    if (malformed < end) return undefined;
    limit = malformed;
    text = decodeUtf8(bytes.subarray(start, limit));
    if (text === undefined) return undefined;
  }
  const run: TextRun = { generation: ctx.generation, end: limit, text, byte: start, unit: 0, wide: 0 };
  run.wide = nextWide(text, 0);
  ctx.textRun = run;
  return run;
}

/**
 * Where bytes [start, end) of the run (from its last text on) start in its text, which then holds them up to
 * `run.unit`; -1 when it cannot tell.
 */
function placeInRun(bytes: Uint8Array, run: TextRun, start: number, end: number): number {
  let unit = run.unit;
  if (start !== run.byte) {
    const skipped = start - run.byte;
    // Skipped ASCII counts byte for byte; anything else is counted, from a character's start.
    if (skipped <= run.wide - unit) unit += skipped;
    else if (((bytes[start] as number) & 0xc0) === 0x80) return -1;
    else {
      unit += unitsBetween(bytes, run.byte, start);
      if (unit > run.wide) run.wide = nextWide(run.text, unit);
    }
  }
  // ASCII up to the next wide character, then counted; the end must fall on a character's start.
  const ascii = Math.min(end - start, run.wide - unit);
  let units = ascii;
  if (ascii < end - start) {
    if (end < run.end && ((bytes[end] as number) & 0xc0) === 0x80) return -1;
    units += unitsBetween(bytes, start + ascii, end);
  }
  run.byte = end;
  run.unit = unit + units;
  if (run.unit > run.wide) run.wide = nextWide(run.text, run.unit);
  return unit;
}

/**
 * Where bytes [start, start + length) of the message (not empty) lie in a decoded run: in the current run
 * when they follow its last text within it, or in a new run when they start where the text read before them
 * ended. The answer is their start in the text of `ctx.textRun`, which holds them up to its `unit`; -1
 * otherwise (and whenever the bytes are not UTF-8), for the text to be decoded on its own.
 */
export function placeRunText(ctx: MessageContext, start: number, length: number): number {
  const end = start + length;
  const current = ctx.textRun;
  // The usual text: ASCII right after the last one, one code unit a byte.
  if (
    current !== null &&
    start === current.byte &&
    end <= current.end &&
    length <= current.wide - current.unit &&
    current.generation === ctx.generation
  ) {
    const from = current.unit;
    current.byte = end;
    current.unit = from + length;
    ctx.textEnd = end;
    return from;
  }
  const inRun =
    current !== null && current.generation === ctx.generation && start >= current.byte && end <= current.end;
  const run = inRun ? current : ctx.textEnd === start ? openRun(ctx, start, end) : undefined;
  ctx.textEnd = end;
  return run === undefined ? -1 : placeInRun(ctx.bytes, run, start, end);
}

/** Bytes [start, start + length) of the message as text, placed as `placeRunText` does; else undefined. */
export function readRunText(ctx: MessageContext, start: number, length: number): string | undefined {
  if (length === 0) return "";
  const from = placeRunText(ctx, start, length);
  if (from < 0) return undefined;
  const run = ctx.textRun as TextRun;
  return run.text.slice(from, run.unit);
}
