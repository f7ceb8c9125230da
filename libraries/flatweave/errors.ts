/** The stable codes of every serialization failure. */
export const FlatweaveErrorCode = Object.freeze({
  Truncated: "TRUNCATED",
  Overflow: "OVERFLOW",
  OutOfRange: "OUT_OF_RANGE",
  BadAlignment: "BAD_ALIGNMENT",
  InvalidBool: "INVALID_BOOL",
  InvalidChar: "INVALID_CHAR",
  InvalidUtf8: "INVALID_UTF8",
  UnknownEnumTag: "UNKNOWN_ENUM_TAG",
  BadTableFooter: "BAD_TABLE_FOOTER",
  BadTableSum: "BAD_TABLE_SUM",
  BadChunkIndex: "BAD_CHUNK_INDEX",
  BadChunkSize: "BAD_CHUNK_SIZE",
  ReusedChunk: "REUSED_CHUNK",
  UnreferencedChunk: "UNREFERENCED_CHUNK",
  BackwardReference: "BACKWARD_REFERENCE",
  TrailingBytes: "TRAILING_BYTES",
  NonCanonical: "NON_CANONICAL",
  TypeLayout: "TYPE_LAYOUT",
  Schema: "SCHEMA",
  Input: "INPUT",
  SessionInvalidated: "SESSION_INVALIDATED",
  UnsupportedBuffer: "UNSUPPORTED_BUFFER",
} as const);

export type FlatweaveErrorCode = (typeof FlatweaveErrorCode)[keyof typeof FlatweaveErrorCode];

/** Every failure of the serialization library: a stable code, a fixed message and the byte position. */
export class FlatweaveError extends Error {
  override readonly name = "FlatweaveError";
  readonly code: FlatweaveErrorCode;
  /** Byte position of the failing check in the message or blob; -1 when none applies. */
  readonly offset: number;
  readonly detail: unknown;

  constructor(code: FlatweaveErrorCode, message: string, offset = -1, detail?: unknown) {
    super(message);
    this.code = code;
    this.offset = offset;
    this.detail = detail;
  }
}

export function schemaError(message: string): FlatweaveError {
  return new FlatweaveError(FlatweaveErrorCode.Schema, message);
}

export function typeLayoutError(message: string, offset = -1): FlatweaveError {
  return new FlatweaveError(FlatweaveErrorCode.TypeLayout, message, offset);
}
