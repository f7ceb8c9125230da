import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import { retireContext, type MessageContext } from "../runtime/context";
import { planClear } from "../runtime/pooledPlan";
import { createWriterState, type WriterState } from "../runtime/WriterState";
import type { ByteInput, ByteViews, WriterSession } from "./types";

/** What a session needs from its compiled parser. */
export interface SessionHost {
  newContext(): MessageContext;
  load(ctx: MessageContext, input: ByteInput | ByteViews, views: boolean, checked: boolean): void;
  /** Rebinds the session cursor (or reads the root) for the loaded context. */
  rootOf(ctx: MessageContext, cursor: unknown): unknown;
  createCursor(): unknown;
  /** `writeNext` when write follows at once, with no caller's code in between. */
  measure(ws: WriterState, value: unknown, writeNext?: boolean): number;
  write(ws: WriterState, value: unknown, target: Uint8Array, offset: number, label: string): number;
  serialize(ws: WriterState, value: unknown): Uint8Array;
}

function released(): FlatweaveError {
  return new FlatweaveError(FlatweaveErrorCode.SessionInvalidated, "parser session was released");
}

/** One cursor, the context of its message and one writer scratch; each parse invalidates the previous views. */
export class ParserSessionImpl implements WriterSession {
  readonly #host: SessionHost;
  #ctx: MessageContext;
  /** Made on the first parse, so that a session that only writes compiles no reader. */
  #cursor: unknown = undefined;
  readonly #ws: WriterState = createWriterState();
  #prepared = false;
  #released = false;

  constructor(host: SessionHost) {
    this.#host = host;
    this.#ctx = host.newContext();
  }

  #enter(): void {
    if (this.#released) throw released();
    this.#prepared = false;
  }

  #parse(input: ByteInput | ByteViews, views: boolean, checked: boolean): unknown {
    this.#enter();
    // The views of the message before are given up even when this one is refused.
    retireContext(this.#ctx);
    this.#ctx = this.#host.newContext();
    this.#host.load(this.#ctx, input, views, checked);
    this.#cursor ??= this.#host.createCursor();
    return this.#host.rootOf(this.#ctx, this.#cursor);
  }

  parse(bytes: ByteInput): unknown {
    return this.#parse(bytes, false, true);
  }

  parseViews(views: ByteViews): unknown {
    return this.#parse(views, true, true);
  }

  unsafeParse(bytes: ByteInput): unknown {
    return this.#parse(bytes, false, false);
  }

  unsafeParseViews(views: ByteViews): unknown {
    return this.#parse(views, true, false);
  }

  release(): void {
    if (this.#released) return;
    this.#released = true;
    this.#prepared = false;
    retireContext(this.#ctx);
    planClear(this.#ws);
  }

  serializedSize(value: unknown): number {
    this.#enter();
    return this.#host.measure(this.#ws, value);
  }

  prepare(value: unknown): number {
    this.#enter();
    const size = this.#host.measure(this.#ws, value);
    this.#prepared = true;
    return size;
  }

  serialize(value: unknown): Uint8Array {
    this.#enter();
    return this.#host.serialize(this.#ws, value);
  }

  serializeInto(value: unknown, target: Uint8Array, targetOffset = 0): number {
    this.#enter();
    this.#host.measure(this.#ws, value, true);
    return this.#host.write(this.#ws, value, target, targetOffset, "serializeInto");
  }

  serializePreparedInto(value: unknown, target: Uint8Array, targetOffset = 0): number {
    if (this.#released) throw released();
    if (!this.#prepared)
      throw new FlatweaveError(
        FlatweaveErrorCode.Input,
        "serializePreparedInto requires a preceding prepare call",
      );
    this.#prepared = false;
    return this.#host.write(this.#ws, value, target, targetOffset, "serializePreparedInto");
  }
}
