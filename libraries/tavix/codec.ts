import { TavixError, TavixRangeError, TavixRemoteError } from "./errors";

/** Measures and writes one body value. */
export interface BodyWriter<TInput> {
  serializedSize(value: TInput): number;
  serializeInto(value: TInput, target: Uint8Array, offset: number): number;
}

/** Reads one body. */
export interface BodyParser<TValue> {
  parse(bytes: Uint8Array): TValue;
}

export interface BodyCodec<TInput, TValue = TInput> extends BodyWriter<TInput>, BodyParser<TValue> {}

/** Measures once, writes later with the kept measurement. */
export interface PreparedWriter<TInput> {
  prepare(value: TInput): number;
  serializePreparedInto(value: TInput, target: Uint8Array, offset: number): number;
}

/** What the client needs of a serialization writer session. */
export interface WriterSessionLike<TInput> extends PreparedWriter<TInput> {
  serializedSize(value: TInput): number;
  serializeInto(value: TInput, target: Uint8Array, offset?: number): number;
}

/** What the client needs of a compiled serialization parser; sessions are optional. */
export interface CompiledParserLike<TValue, TInput = TValue> {
  parse(bytes: Uint8Array): TValue;
  unsafeParse(bytes: Uint8Array): TValue;
  serializedSize(value: TInput): number;
  serializeInto(value: TInput, target: Uint8Array, offset?: number): number;
  createSession?(): WriterSessionLike<TInput>;
}

/** A body codec over a compiled parser, as the generated bindings use it. */
export interface ParserCodec<TValue, TInput = TValue> extends BodyCodec<TInput, TValue> {
  readonly parser: CompiledParserLike<TValue, TInput>;
  createPreparedWriter(): PreparedWriter<TInput>;
}

/** A writer that can hand out prepared writers of its own. */
export interface PreparingWriter<TInput> extends BodyWriter<TInput> {
  createPreparedWriter?(): PreparedWriter<TInput>;
}

/** A prepared writer over a plain writer: the measured size is kept and checked at writing. */
export function preparedWriterOf<TInput>(writer: PreparingWriter<TInput>): PreparedWriter<TInput> {
  if (writer.createPreparedWriter) return writer.createPreparedWriter();
  let prepared: number | undefined;
  return Object.freeze({
    prepare(value: TInput): number {
      prepared = undefined;
      prepared = writer.serializedSize(value);
      return prepared;
    },
    serializePreparedInto(value: TInput, target: Uint8Array, offset: number): number {
      const expected = prepared;
      if (expected === undefined) {
        throw new TavixError("PREPARE_MISSING", "Tavix prepared writer requires a preceding prepare call");
      }
      prepared = undefined;
      const written = writer.serializeInto(value, target, offset);
      if (written !== expected) {
        throw new TavixError("VALUE_CHANGED", "Tavix request value changed between preparation and writing");
      }
      return written;
    },
  });
}

/** A checked (or, on request, unchecked) body codec over a compiled parser. */
export function createParserCodec<TValue, TInput = TValue>(
  parser: CompiledParserLike<TValue, TInput>,
  checked = true,
): ParserCodec<TValue, TInput> {
  const writer: BodyWriter<TInput> = parser.createSession ? parser.createSession() : parser;
  const plain: BodyWriter<TInput> = {
    serializedSize: (value) => parser.serializedSize(value),
    serializeInto: (value, target, offset) => parser.serializeInto(value, target, offset),
  };
  return Object.freeze({
    parser,
    serializedSize: (value: TInput) => writer.serializedSize(value),
    serializeInto: (value: TInput, target: Uint8Array, offset: number) =>
      writer.serializeInto(value, target, offset),
    createPreparedWriter: () => (parser.createSession ? parser.createSession() : preparedWriterOf(plain)),
    parse: (bytes: Uint8Array) => (checked ? parser.parse(bytes) : parser.unsafeParse(bytes)),
  });
}

/** The empty body of calls without arguments and results without a value. */
export const voidCodec: BodyCodec<void, void> = Object.freeze({
  serializedSize: () => 0,
  serializeInto: () => 0,
  parse(bytes: Uint8Array): void {
    if (bytes.byteLength !== 0) throw new TavixError("VOID_BODY", "Tavix void body is not empty");
  },
});

/** Size of a resource body: one little-endian u64. */
export const RESOURCE_BODY_BYTES = 8;

/** The 8-byte body that names a returned object. */
export const resourceCodec: BodyCodec<bigint, bigint> = Object.freeze({
  serializedSize: () => RESOURCE_BODY_BYTES,
  serializeInto(value: bigint, target: Uint8Array, offset: number): number {
    if (offset < 0 || offset + RESOURCE_BODY_BYTES > target.byteLength) {
      throw new TavixRangeError("DESTINATION_RANGE", "Tavix destination range is out of bounds");
    }
    new DataView(target.buffer, target.byteOffset, target.byteLength).setBigUint64(
      offset,
      BigInt.asUintN(64, value),
      true,
    );
    return RESOURCE_BODY_BYTES;
  },
  parse(bytes: Uint8Array): bigint {
    if (bytes.byteLength !== RESOURCE_BODY_BYTES) {
      throw new TavixError("RESOURCE_BODY", "Tavix resource body must contain exactly 8 bytes");
    }
    return new DataView(bytes.buffer, bytes.byteOffset, RESOURCE_BODY_BYTES).getBigUint64(0, true);
  },
});

/** Size of the code that starts an error body. */
export const ERROR_CODE_BYTES = 4;
const strictUtf8 = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });

/** Decodes an error body: a u32 code, then the UTF-8 message. */
export function decodeErrorBody(body: Uint8Array): TavixRemoteError {
  if (body.byteLength < ERROR_CODE_BYTES) {
    throw new TavixRangeError("ERROR_BODY", "Malformed Tavix error body: missing code");
  }
  const code = new DataView(body.buffer, body.byteOffset, ERROR_CODE_BYTES).getUint32(0, true);
  return new TavixRemoteError(code, strictUtf8.decode(body.subarray(ERROR_CODE_BYTES)));
}

/** Decodes strict UTF-8 (no replacement characters, a leading byte order mark kept). */
export function decodeUtf8(bytes: Uint8Array): string {
  return strictUtf8.decode(bytes);
}
