import { err } from "../runtime/checks";
import { FlatweaveError, FlatweaveErrorCode } from "../errors";
import { checkLayoutLimits, layoutSchema } from "../ir/layoutSchema";
import type { LayoutRegistry } from "../ir/types";
import type { SchemaType } from "../schema/types";
import { byteWindow, viewsWindow } from "../runtime/byteInput";
import { createContext, type MessageContext } from "../runtime/context";
import { REBIND, readerRuntime } from "../runtime/readerRuntime";
import { validateDeep, validateShallow, type RecordValidator } from "../runtime/validateMessage";
import { measureMessage, writeMessage, type WriterProgram } from "../runtime/writeMessage";
import { writerRuntime } from "../runtime/writerRuntime";
import { createWriterState, type WriterState } from "../runtime/WriterState";
import { bindTypeLayout, type BindingMode } from "../typelayout/bindTypeLayout";
import { parseTypeLayout } from "../typelayout/parseTypeLayout";
import {
  buildReaderSource,
  buildWriterSource,
  checkPooledPlacement,
  checkSourceBudget,
  instantiate,
} from "./buildSources";
import { normalizeOptions } from "./normalizeOptions";
import { ParserSessionImpl, type SessionHost } from "./ParserSessionImpl";
import { portableProgram } from "./portable/portableProgram";
import type {
  ByteInput,
  ByteViews,
  CompiledParser,
  NormalizedParserOptions,
  ParserOptions,
  TypeLayoutInput,
} from "./types";

interface ReaderProgram {
  readRoot(c: MessageContext): unknown;
  scan(c: MessageContext, out: object): object;
  RootView: (new (c: MessageContext, b: number) => { [REBIND](c: MessageContext, b: number): void }) | null;
  deep: RecordValidator | null;
  shallow: RecordValidator | null;
}

/** The root cursor of parsers whose root has no view class. */
class ValueCursorImpl {
  value: unknown = undefined;
  readonly owner: object;
  constructor(owner: object) {
    this.owner = owner;
  }
}

function layoutFor(
  schema: SchemaType,
  maximumMessageBytes: number,
  typeLayout: TypeLayoutInput | undefined,
  mode: BindingMode,
): LayoutRegistry {
  const local = layoutSchema(schema);
  checkLayoutLimits(local, maximumMessageBytes);
  if (typeLayout === undefined) return local;
  const bound = bindTypeLayout(local, parseTypeLayout(typeLayout.bytes, typeLayout.endian), mode);
  checkLayoutLimits(bound, maximumMessageBytes);
  return bound;
}

type WriterRoutines = Pick<WriterProgram, "measureRoot" | "writeRoot">;

/** Once, on first use: a codec that only reads never compiles its writer, and one that only writes its reader. */
function once<T>(make: () => T): () => T {
  let made: T | undefined;
  return () => (made ??= make());
}

const writerRt = Object.freeze({ ...readerRuntime, ...writerRuntime });

/**
 * The specialised reader and writer: generated source compiled at run time on first use (its text is made
 * and checked against the budget here), or the portable closures.
 */
function specialise(
  registry: LayoutRegistry,
  opts: NormalizedParserOptions,
): { reader: () => ReaderProgram; writer: () => WriterRoutines; source: string } {
  checkPooledPlacement(registry.root);
  if (opts.codegen === "portable") {
    const portable = portableProgram(registry, opts);
    const reader = portable.reader as ReaderProgram;
    return { reader: () => reader, writer: () => portable.writer, source: portable.source };
  }
  const suffix = `${registry.root.id}/${opts.chunkFormat}/${opts.messageEndian}.generated.js`;
  const readerSource = buildReaderSource(registry, opts);
  checkSourceBudget(readerSource, "reader", opts);
  const writerSource = buildWriterSource(registry, opts);
  checkSourceBudget(writerSource, "writer", opts);
  return {
    reader: once(() => instantiate<ReaderProgram>(readerSource, `flatweave/${suffix}`, readerRuntime)),
    writer: once(() => instantiate<WriterRoutines>(writerSource, `flatweave/writer/${suffix}`, writerRt)),
    source: `${readerSource}\n\n${writerSource}`,
  };
}

/** Lays out the schema, binds it to the peer's blob when given, and specialises a reader and writer. */
export function compileParser<TValue = unknown, TInput = unknown>(
  schema: SchemaType,
  options: ParserOptions = {},
  typeLayout?: TypeLayoutInput,
): CompiledParser<TValue, TInput> {
  return compileWithBinding<TValue, TInput>(schema, options, typeLayout, "exact");
}

/** compileParser with a choice of binding; only the library's own callers ask for "partial". */
export function compileWithBinding<TValue = unknown, TInput = unknown>(
  schema: SchemaType,
  options: ParserOptions,
  typeLayout: TypeLayoutInput | undefined,
  mode: BindingMode,
): CompiledParser<TValue, TInput> {
  const opts = normalizeOptions(options);
  const registry = layoutFor(schema, opts.maximumMessageBytes, typeLayout, mode);
  const root = registry.root;
  const programs = specialise(registry, opts);
  const source = programs.source;
  const token = Object.freeze({});
  const reader = programs.reader;
  const validationOf = once(() => {
    const { deep, shallow } = reader();
    return { options: opts, rootSize: root.size, deep, shallow };
  });
  const writingOf = once((): WriterProgram => ({ options: opts, rootSize: root.size, ...programs.writer() }));
  // Roots read from strictly canonical messages, so they can be written as their own bytes.
  const canonicalRoots = new WeakMap<object, { ctx: MessageContext; generation: number }>();

  /**
   * Points a new context at its bytes; "checked" follows the validation option, "deep" always walks fully.
   */
  const load = (
    ctx: MessageContext,
    input: ByteInput | ByteViews,
    views: boolean,
    checked: boolean | "deep",
  ): void => {
    const doCheck = checked === "deep" || (checked && opts.validation !== "unchecked");
    const window = views
      ? viewsWindow(input as ByteViews, doCheck, opts.allowUnstableBuffer)
      : byteWindow(input, doCheck, opts.allowUnstableBuffer);
    ctx.bytes = window.bytes;
    ctx.dv = window.dv;
    ctx.length = window.bytes.length;
    if (!doCheck) return;
    if (checked !== "deep" && opts.validation === "checked-lazy") validateShallow(validationOf(), ctx);
    else validateDeep(validationOf(), ctx);
  };

  const remember = (ctx: MessageContext, value: unknown): unknown => {
    if (ctx.canonical && value !== null && typeof value === "object") {
      canonicalRoots.set(value, { ctx, generation: ctx.generation });
    }
    return value;
  };

  const rootOf = (ctx: MessageContext, cursor: unknown): unknown => {
    const program = reader();
    if (cursor instanceof ValueCursorImpl) {
      cursor.value = program.readRoot(ctx);
      remember(ctx, cursor.value);
      return cursor.value;
    }
    const RootView = program.RootView;
    if (cursor !== undefined && RootView !== null) {
      (cursor as InstanceType<typeof RootView>)[REBIND](ctx, 0);
      return remember(ctx, cursor);
    }
    return remember(ctx, program.readRoot(ctx));
  };

  const checkCursor = (cursor: unknown): void => {
    const RootView = reader().RootView;
    if (RootView !== null) {
      if (!(cursor instanceof RootView)) throw err("INPUT", "cursor belongs to a different compiled layout");
      return;
    }
    if (cursor instanceof ValueCursorImpl && cursor.owner === token) return;
    const isView = cursor !== null && typeof cursor === "object" && REBIND in cursor;
    throw err(
      "INPUT",
      isView ? "a value cursor is required for this parser" : "cursor belongs to a different compiled layout",
    );
  };

  const fresh = (
    input: ByteInput | ByteViews,
    views: boolean,
    checked: boolean,
    cursor?: unknown,
  ): unknown => {
    if (cursor !== undefined) checkCursor(cursor);
    const ctx = createContext(token);
    load(ctx, input, views, checked);
    return rootOf(ctx, cursor);
  };

  const measure = (ws: WriterState, value: unknown, writeNext = false): number => {
    ws.canonicalBytes = null;
    const kept = value !== null && typeof value === "object" ? canonicalRoots.get(value) : undefined;
    if (kept !== undefined) {
      if (kept.ctx.generation !== kept.generation) {
        throw new FlatweaveError(
          FlatweaveErrorCode.SessionInvalidated,
          "view or cursor was invalidated by session reuse",
        );
      }
      ws.canonicalBytes = kept.ctx.bytes;
      ws.total = kept.ctx.length;
      return ws.total;
    }
    return measureMessage(writingOf(), ws, value, writeNext);
  };

  const write = (
    ws: WriterState,
    value: unknown,
    target: Uint8Array,
    offset: number,
    label: string,
    zeroed = false,
  ): number => {
    if (!(target instanceof Uint8Array)) throw err("INPUT", `${label} target must be a Uint8Array`);
    if (!Number.isSafeInteger(offset) || offset < 0) {
      throw err("INPUT", `${label} targetOffset must be a non-negative safe integer`);
    }
    if (offset + ws.total > target.length)
      throw err("TRUNCATED", `${label} target is too small`, offset, ws.total);
    if (ws.canonicalBytes !== null) {
      target.set(ws.canonicalBytes, offset);
      return ws.total;
    }
    return writeMessage(writingOf(), ws, value, target, offset, zeroed);
  };

  const serialize = (ws: WriterState, value: unknown): Uint8Array => {
    const target = new Uint8Array(measure(ws, value, true));
    write(ws, value, target, 0, "serialize", true);
    return target;
  };

  const createCursor = (): unknown => {
    const RootView = reader().RootView;
    return RootView === null ? new ValueCursorImpl(token) : new RootView(createContext(token), 0);
  };

  const host: SessionHost = {
    newContext: () => createContext(token),
    load,
    rootOf,
    createCursor,
    measure,
    write,
    serialize,
  };

  const scanInto = <TOut extends object>(input: ByteInput | ByteViews, views: boolean, out: TOut): TOut => {
    const ctx = createContext(token);
    load(ctx, input, views, "deep");
    return reader().scan(ctx, out) as TOut;
  };

  const parser: CompiledParser<unknown, unknown> = {
    schema,
    options: opts,
    rootSize: root.size,
    rootAlignment: root.alignment,
    generatedSource: opts.retainGeneratedSource ? source : undefined,
    parse: (bytes) => fresh(bytes, false, true),
    parseViews: (views) => fresh(views, true, true),
    parseInto: (bytes, cursor) => fresh(bytes, false, true, cursor) as typeof cursor,
    parseViewsInto: (views, cursor) => fresh(views, true, true, cursor) as typeof cursor,
    validate: (bytes) => {
      load(createContext(token), bytes, false, "deep");
    },
    unsafeParse: (bytes) => fresh(bytes, false, false),
    unsafeParseViews: (views) => fresh(views, true, false),
    unsafeParseInto: (bytes, cursor) => fresh(bytes, false, false, cursor) as typeof cursor,
    unsafeParseViewsInto: (views, cursor) => fresh(views, true, false, cursor) as typeof cursor,
    scan: (bytes) => scanInto(bytes, false, {}) as Record<string, unknown>,
    scanInto: (bytes, out) => scanInto(bytes, false, out),
    scanViewsInto: (views, out) => scanInto(views, true, out),
    createCursor,
    createSession: () => new ParserSessionImpl(host),
    serializedSize: (value) => measure(createWriterState(), value),
    serialize: (value) => serialize(createWriterState(), value),
    serializeInto: (value, target, targetOffset = 0) => {
      const ws = createWriterState();
      measure(ws, value, true);
      return write(ws, value, target, targetOffset, "serializeInto");
    },
  };
  return Object.freeze(parser) as CompiledParser<TValue, TInput>;
}
