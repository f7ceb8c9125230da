import type { SchemaType } from "../schema/types";

export type Endian = "little" | "big";
export type ChunkFormat = "no-table" | "table32" | "table64";
export type ValidationMode = "checked-deep" | "checked-lazy" | "unchecked";
export type CodegenMode = "function-constructor" | "auto" | "portable" | "aot";

/** Options of compileParser; every key is optional. */
export interface ParserOptions {
  /** Carried for the handshake, never compared here. @default "flatweave-2026-07-15" */
  readonly revision?: string;
  /** Byte order of "message"-order scalars, message-order reference metadata and table words. @default "little" */
  readonly messageEndian?: Endian;
  /** @default "no-table" */
  readonly chunkFormat?: ChunkFormat;
  /** @default "checked-deep" */
  readonly validation?: ValidationMode;
  /** "auto" means "function-constructor"; "aot" is refused. @default "function-constructor" */
  readonly codegen?: CodegenMode;
  /** Required by any "producer-native" scalar or reference. */
  readonly producerNativeEndian?: Endian;
  /** @default false */
  readonly strictCanonical?: boolean;
  /** @default false */
  readonly allowNoTableTrailingBytes?: boolean;
  /** Accept shared or resizable backing stores. @default false */
  readonly allowUnstableBuffer?: boolean;
  /** @default 2147483647 */
  readonly maximumMessageBytes?: number;
  /** @default 256 */
  readonly maximumReferenceDepth?: number;
  /** Keep the specialised source text in `generatedSource`. @default false */
  readonly retainGeneratedSource?: boolean;
  /** @default 1000000 */
  readonly maximumGeneratedSourceBytes?: number;
}

/** The frozen option record after defaults and checks. */
export interface NormalizedParserOptions {
  readonly revision: string;
  readonly messageEndian: Endian;
  readonly chunkFormat: ChunkFormat;
  readonly validation: ValidationMode;
  readonly codegen: "function-constructor" | "portable";
  readonly producerNativeEndian: Endian | undefined;
  readonly strictCanonical: boolean;
  readonly allowNoTableTrailingBytes: boolean;
  readonly allowUnstableBuffer: boolean;
  readonly maximumMessageBytes: number;
  readonly maximumReferenceDepth: number;
  readonly retainGeneratedSource: boolean;
  readonly maximumGeneratedSourceBytes: number;
}

/** A whole byte buffer, a byte array window or a data view. */
export type ByteInput = ArrayBuffer | Uint8Array | DataView;

/** Two views of one byte window. */
export interface ByteViews {
  readonly bytes: Uint8Array;
  readonly dataView: DataView;
}

/** The peer's TypeLayout blob and its byte order ("little", anything else is big-endian). */
export interface TypeLayoutInput {
  readonly bytes: Uint8Array;
  readonly endian: string;
}

/** The root value cursor of a parser whose root has no view class. */
export interface ValueCursor<TValue = unknown> {
  value: TValue | undefined;
}

/** Reads a message, rebinding the same session cursor each time; earlier views are invalidated. */
export interface ParserSession<TValue = unknown> {
  parse(bytes: ByteInput): TValue;
  parseViews(views: ByteViews): TValue;
  unsafeParse(bytes: ByteInput): TValue;
  unsafeParseViews(views: ByteViews): TValue;
  /** Invalidates the session's views; every later call fails. */
  release(): void;
}

/** A parser session that also writes, keeping its measurement scratch and pooled plan. */
export interface WriterSession<TValue = unknown, TInput = unknown> extends ParserSession<TValue> {
  serializedSize(value: TInput): number;
  /** Measures and keeps the measurement for the next serializePreparedInto. */
  prepare(value: TInput): number;
  serialize(value: TInput): Uint8Array;
  serializeInto(value: TInput, target: Uint8Array, targetOffset?: number): number;
  serializePreparedInto(value: TInput, target: Uint8Array, targetOffset?: number): number;
}

/** A schema specialised for one layout: validates, reads lazily and writes. */
export interface CompiledParser<TValue = unknown, TInput = unknown> {
  readonly schema: SchemaType;
  readonly options: NormalizedParserOptions;
  readonly rootSize: number;
  readonly rootAlignment: number;
  /** Reader source, two line breaks, writer source; only with retainGeneratedSource. */
  readonly generatedSource: string | undefined;
  parse(bytes: ByteInput): TValue;
  parseViews(views: ByteViews): TValue;
  parseInto<TCursor>(bytes: ByteInput, cursor: TCursor): TCursor;
  parseViewsInto<TCursor>(views: ByteViews, cursor: TCursor): TCursor;
  validate(bytes: ByteInput): void;
  unsafeParse(bytes: ByteInput): TValue;
  unsafeParseViews(views: ByteViews): TValue;
  unsafeParseInto<TCursor>(bytes: ByteInput, cursor: TCursor): TCursor;
  unsafeParseViewsInto<TCursor>(views: ByteViews, cursor: TCursor): TCursor;
  scan(bytes: ByteInput): Record<string, unknown>;
  scanInto<TOut extends object>(bytes: ByteInput, out: TOut): TOut;
  scanViewsInto<TOut extends object>(views: ByteViews, out: TOut): TOut;
  /** An unbound root view, or a {@link ValueCursor} for roots without a view class. */
  createCursor(): unknown;
  createSession(): WriterSession<TValue, TInput>;
  serializedSize(value: TInput): number;
  serialize(value: TInput): Uint8Array;
  serializeInto(value: TInput, target: Uint8Array, targetOffset?: number): number;
}

/** A view of an enum value in a message. */
export interface EnumView<TValue = unknown> {
  readonly tag: number | bigint;
  readonly variant: string;
  readonly value: TValue | undefined;
  snapshot(): { readonly variant: string; readonly value?: TValue };
}

/** A view of a fixed array or a slice of non-byte elements. */
export interface SequenceView<TElement = unknown> extends Iterable<TElement> {
  readonly length: number;
  get(index: number): TElement;
  /** Rebinds `out`, an element view of this type obtained before, to element `index`. */
  getInto<TOut>(index: number, out: TOut): TOut;
}
