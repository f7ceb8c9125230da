import type { NormalizedParserOptions } from "../compiler/types";
import { err } from "./checks";
import { RESTAGE } from "./pooledPlan";
import type { WriterState } from "./WriterState";

const TABLE32_LIMIT = 2 ** 31 - 1;
const MAX = Number.MAX_SAFE_INTEGER;
const NO_BYTES = new Uint8Array(0);
const NO_VIEW = new DataView(NO_BYTES.buffer);

/** A value nested past the engine's stack (a cycle, say) is refused as input, never as an engine error. */
function withinStack(run: () => void): void {
  try {
    run();
  } catch (error) {
    if (error instanceof RangeError) throw err("INPUT", "invalid nested value input");
    throw error;
  }
}

/** What the two passes need of a compiled layout. */
export interface WriterProgram {
  readonly options: NormalizedParserOptions;
  readonly rootSize: number;
  readonly measureRoot: (v: unknown, ws: WriterState) => void;
  readonly writeRoot: (v: unknown, ws: WriterState, p: number) => void;
}

/**
 * The measuring pass; leaves the measurement in the state and returns the message size. `staging` when
 * the writing pass follows at once, with no caller's code in between that could change the value.
 */
export function measureMessage(
  program: WriterProgram,
  ws: WriterState,
  value: unknown,
  staging = false,
): number {
  const { options, rootSize } = program;
  const run = (stage: boolean): void => {
    ws.staging = stage;
    ws.plan.segments = 0;
    ws.cursor = rootSize;
    ws.chunks = 1;
    ws.measuredTexts = 0;
    withinStack(() => program.measureRoot(value, ws));
  };
  try {
    run(staging);
  } catch (error) {
    // A stage past its limit: measured again, to be written by walking the value.
    if (error !== RESTAGE) throw error;
    run(false);
  }
  ws.dataEnd = ws.cursor;
  let total = ws.cursor;
  if (options.chunkFormat !== "no-table") {
    const word = options.chunkFormat === "table64" ? 8 : 4;
    const rem = ws.cursor % word;
    const tableStart = rem === 0 ? ws.cursor : ws.cursor + (word - rem);
    if (tableStart > MAX) throw err("OVERFLOW", "table payload size overflow");
    total = tableStart + (ws.chunks + 1) * word;
    if (total > MAX) throw err("OVERFLOW", "serialized message size overflow");
  }
  if (total > options.maximumMessageBytes) {
    throw err("OUT_OF_RANGE", "serialized message exceeds maximumMessageBytes", -1, total);
  }
  if (options.chunkFormat === "table32" && total > TABLE32_LIMIT) {
    throw err("OUT_OF_RANGE", "Table32 message exceeds 2^31-1 bytes", -1, total);
  }
  ws.total = total;
  return total;
}

/** The writing pass into target[offset, offset + measured size), zero-filled first unless it is new. */
export function writeMessage(
  program: WriterProgram,
  ws: WriterState,
  value: unknown,
  target: Uint8Array,
  offset: number,
  zeroed = false,
): number {
  const total = ws.total;
  if (!zeroed) target.fill(0, offset, offset + total);
  ws.o = target.subarray(offset, offset + total);
  ws.ov = new DataView(target.buffer, target.byteOffset + offset, total);
  try {
    writeChunks(program, ws, value, total);
  } finally {
    // The state outlives the message: holding its buffer would keep it from dying young.
    ws.o = NO_BYTES;
    ws.ov = NO_VIEW;
  }
  return total;
}

function writeChunks(program: WriterProgram, ws: WriterState, value: unknown, total: number): void {
  const { options, rootSize } = program;
  ws.cursor = rootSize;
  ws.next = 1;
  ws.writtenTexts = 0;
  ws.plan.written = 0;
  ws.plan.at = 0;
  ws.plan.segTaken = 0;
  if (ws.spans.length < ws.chunks + 1) ws.spans.length = 2 ** Math.ceil(Math.log2(ws.chunks + 1));
  withinStack(() => program.writeRoot(value, ws, 0));
  if (
    ws.cursor !== ws.dataEnd ||
    ws.next !== ws.chunks ||
    ws.writtenTexts !== ws.measuredTexts ||
    ws.plan.segTaken !== ws.plan.segments
  ) {
    throw err("INPUT", "input structure changed between measurement and writing");
  }
  if (options.chunkFormat !== "no-table") {
    const wide = options.chunkFormat === "table64";
    const word = wide ? 8 : 4;
    const le = options.messageEndian === "little";
    const tableStart = total - (ws.chunks + 1) * word;
    ws.spans[0] = rootSize;
    for (let k = 0; k < ws.chunks; k++) {
      const at = tableStart + k * word;
      const span = ws.spans[k] as number;
      if (wide) ws.ov.setBigUint64(at, BigInt(span), le);
      else ws.ov.setUint32(at, span, le);
    }
    // The footer counts the table words and the prefix between the last chunk and the table.
    const footer = total - ws.dataEnd;
    if (wide) ws.ov.setBigUint64(total - word, BigInt(footer), le);
    else ws.ov.setUint32(total - word, footer, le);
  }
}
