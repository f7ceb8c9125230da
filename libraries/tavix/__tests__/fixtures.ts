import type { CompiledParserLike, WriterSessionLike } from "../codec";
import { createParserCodec } from "../codec";
import { FrameKind, HEADER_BYTES, writeFrameHeader } from "../frame";

const encoder = new TextEncoder();
const decoder = new TextDecoder("utf-8", { fatal: true });

interface Shape<T> {
  size(value: T): number;
  write(value: T, target: Uint8Array, offset: number): void;
  read(bytes: Uint8Array): T;
}

/** A small hand-written parser shaped like a compiled serialization parser. */
export function fakeParser<T>(shape: Shape<T>, withSessions = true): CompiledParserLike<T> {
  const serializeInto = (value: T, target: Uint8Array, offset = 0): number => {
    const size = shape.size(value);
    if (offset + size > target.byteLength) throw new RangeError("fake writer target is too small");
    shape.write(value, target, offset);
    return size;
  };
  const session = (): WriterSessionLike<T> => {
    let prepared: number | undefined;
    return {
      serializedSize: shape.size,
      serializeInto,
      prepare(value) {
        prepared = shape.size(value);
        return prepared;
      },
      serializePreparedInto(value, target, offset = 0) {
        if (prepared === undefined)
          throw new Error("serializePreparedInto requires a preceding prepare call");
        prepared = undefined;
        return serializeInto(value, target, offset);
      },
    };
  };
  return {
    parse: (bytes) => shape.read(bytes),
    unsafeParse: (bytes) => shape.read(bytes),
    serializedSize: shape.size,
    serializeInto,
    ...(withSessions ? { createSession: session } : {}),
  };
}

export const u32Parser = fakeParser<number>({
  size: () => 4,
  write: (value, target, offset) =>
    new DataView(target.buffer, target.byteOffset, target.byteLength).setUint32(offset, value, true),
  read(bytes) {
    if (bytes.byteLength !== 4) throw new RangeError("u32 body must be 4 bytes");
    return new DataView(bytes.buffer, bytes.byteOffset, 4).getUint32(0, true);
  },
});

export const textParser = fakeParser<string>({
  size: (value) => encoder.encode(value).byteLength,
  write: (value, target, offset) => target.set(encoder.encode(value), offset),
  read: (bytes) => decoder.decode(bytes),
});

/** Raw bytes, for bodies of any given length. */
export const bytesParser = fakeParser<Uint8Array>({
  size: (value) => value.byteLength,
  write: (value, target, offset) => target.set(value, offset),
  read: (bytes) => bytes.slice(),
});

export const u32Codec = createParserCodec(u32Parser);
export const textCodec = createParserCodec(textParser);
export const bytesCodec = createParserCodec(bytesParser);

export interface FrameSpec {
  kind: number;
  route?: number;
  flags?: number;
  request?: bigint;
  resource?: bigint;
  body?: Uint8Array;
}

/** Builds one frame as the server would send it. */
export function frame(spec: FrameSpec): Uint8Array {
  const body = spec.body ?? new Uint8Array(0);
  const bytes = new Uint8Array(HEADER_BYTES + body.byteLength);
  writeFrameHeader(
    bytes,
    0,
    spec.kind,
    spec.route ?? 0,
    body.byteLength,
    spec.request ?? 0n,
    spec.resource ?? 0n,
    spec.flags ?? 0,
  );
  bytes.set(body, HEADER_BYTES);
  return bytes;
}

export function errorBody(code: number, message: string): Uint8Array {
  const text = encoder.encode(message);
  const body = new Uint8Array(4 + text.byteLength);
  new DataView(body.buffer).setUint32(0, code, true);
  body.set(text, 4);
  return body;
}

export function u32Body(value: number): Uint8Array {
  const body = new Uint8Array(4);
  new DataView(body.buffer).setUint32(0, value, true);
  return body;
}

export function textBody(value: string): Uint8Array {
  return encoder.encode(value);
}

export { FrameKind };

/** The error a function throws, or a failure when it returns. */
export function thrown(run: () => unknown): unknown {
  try {
    run();
  } catch (error) {
    return error;
  }
  throw new Error("expected a thrown error");
}

/** Asserts a range error with the given message. */
export function expectRangeError(run: () => unknown, message: string): void {
  const error = thrown(run);
  if (!(error instanceof RangeError) || error.message !== message) {
    throw new Error(`expected RangeError "${message}", got ${String(error)}`);
  }
}
