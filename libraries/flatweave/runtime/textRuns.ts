import type { MessageContext } from "./context";
import { decodeUtf8, findInvalidUtf8 } from "./utf8";

/**
 * A run is at most this many bytes, cut before a character: its text stays below the engine's large-object
 * size even with two bytes a character, as the pool's segments do.
 */
const RUN_BYTES = 49152;

/**
 * Well-formed UTF-8 bytes [start, end) of a message decoded with one call of the engine's decoder, so that
 * texts written one after another (as the writers place a message's texts) are slices of it: a call for
 * each of thousands of short texts costs far more than the bytes it decodes.
 */
export interface TextRun {
  readonly generation: number;
  readonly start: number;
  readonly end: number;
  readonly text: string;
  /** True when every byte is ASCII, so that byte and UTF-16 positions agree. */
  readonly ascii: boolean;
  /** A byte position on a character's start and its UTF-16 position: where the last slice ended. */
  byte: number;
  unit: number;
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
  const limit = Math.min(ctx.length, start + RUN_BYTES);
  if (end > limit) return undefined;
  // A character cut by the limit counts as malformed, so the run ends before it.
  const malformed = findInvalidUtf8(ctx.bytes, start, limit);
  const runEnd = malformed < 0 ? limit : malformed;
  if (runEnd < end) return undefined;
  const text = decodeUtf8(ctx.bytes.subarray(start, runEnd));
  if (text === undefined) return undefined;
  const ascii = text.length === runEnd - start;
  const run: TextRun = { generation: ctx.generation, start, end: runEnd, text, ascii, byte: start, unit: 0 };
  ctx.textRun = run;
  return run;
}

/** Bytes [start, end) of the run as text, or undefined when either end falls inside a character. */
function sliceRun(bytes: Uint8Array, run: TextRun, start: number, end: number): string | undefined {
  if (run.ascii) return run.text.slice(start - run.start, end - run.start);
  if (((bytes[start] as number) & 0xc0) === 0x80) return undefined;
  if (end < run.end && ((bytes[end] as number) & 0xc0) === 0x80) return undefined;
  // Texts are mostly read in order: count on from where the last one ended.
  const from =
    start >= run.byte
      ? run.unit + unitsBetween(bytes, run.byte, start)
      : unitsBetween(bytes, run.start, start);
  const to = from + unitsBetween(bytes, start, end);
  run.byte = end;
  run.unit = to;
  return run.text.slice(from, to);
}

/**
 * Bytes [start, start + length) of the message as text, from the current run when it holds them, or from a
 * new run when the text starts where the text read before it ended; undefined otherwise (and whenever the
 * bytes are not UTF-8), for the text to be decoded on its own.
 */
export function readRunText(ctx: MessageContext, start: number, length: number): string | undefined {
  if (length === 0) return "";
  const end = start + length;
  const current = ctx.textRun;
  const holds =
    current !== null && current.generation === ctx.generation && start >= current.start && end <= current.end;
  const run = holds ? current : ctx.textEnd === start ? openRun(ctx, start, end) : undefined;
  ctx.textEnd = end;
  return run === undefined ? undefined : sliceRun(ctx.bytes, run, start, end);
}
