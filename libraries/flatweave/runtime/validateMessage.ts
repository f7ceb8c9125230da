import type { NormalizedParserOptions } from "../compiler/types";
import { err } from "./checks";
import type { MessageContext } from "./context";
import { checkChunksUsed, readTable } from "./tableFormat";
import { createValidationState, type ValidationState } from "./ValidationState";

export type RecordValidator = (st: ValidationState, p: number, depth: number) => void;

/** What validation needs of a compiled layout. */
export interface ValidationProgram {
  readonly options: NormalizedParserOptions;
  readonly rootSize: number;
  readonly deep: RecordValidator | null;
  readonly shallow: RecordValidator | null;
}

function prepare(program: ValidationProgram, ctx: MessageContext, canonical: boolean): ValidationState {
  const { options, rootSize } = program;
  const st = createValidationState(ctx, canonical);
  if (ctx.length > options.maximumMessageBytes) {
    throw err("OUT_OF_RANGE", "message exceeds maximumMessageBytes", -1, ctx.length);
  }
  if (options.chunkFormat === "no-table") {
    if (ctx.length < rootSize) throw err("TRUNCATED", "message is smaller than the root", -1, ctx.length);
    st.frontier = rootSize;
  } else {
    const little = options.messageEndian === "little";
    readTable(st, options.chunkFormat === "table64", little, rootSize, options.maximumMessageBytes);
  }
  return st;
}

/**
 * The engines' own error for a full stack ("Maximum call stack size exceeded"): the only range error a walk
 * of checked bounds can meet. Any other is a fault of the walk, and is let through as it is, so that it is
 * never taken for a deep message.
 */
const STACK_EXHAUSTED = /call stack/i;

/** Deep recursion past the engine's stack is reported as too deep, never as an engine error. */
export function guarded(deep: RecordValidator, st: ValidationState): void {
  try {
    deep(st, 0, 0);
  } catch (error) {
    if (error instanceof RangeError && STACK_EXHAUSTED.test(error.message)) {
      throw err("OUT_OF_RANGE", "maximum dynamic reference depth exceeded");
    }
    throw error;
  }
}

/** The whole checked-deep walk; marks the context validated (and canonical in strict mode). */
export function validateDeep(program: ValidationProgram, ctx: MessageContext): void {
  const canonical = program.options.strictCanonical;
  const st = prepare(program, ctx, canonical);
  const deep = program.deep;
  if (deep !== null) guarded(deep, st);
  if (program.options.chunkFormat === "no-table") {
    if (st.frontier !== ctx.length && !program.options.allowNoTableTrailingBytes) {
      throw err("TRAILING_BYTES", "NoTable message has unreferenced trailing bytes", st.frontier);
    }
  } else {
    checkChunksUsed(st);
  }
  ctx.validated = true;
  ctx.canonical = canonical;
  ctx.deferred = null;
}

/** The shallow walk of checked-lazy mode; the deep walk is left owed on the context. */
export function validateShallow(program: ValidationProgram, ctx: MessageContext): void {
  const st = prepare(program, ctx, false);
  program.shallow?.(st, 0, 0);
  // Cleared by the deep walk only when it succeeds, so a failing message keeps failing.
  ctx.deferred = (c) => validateDeep(program, c);
}
