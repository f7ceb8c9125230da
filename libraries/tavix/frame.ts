import { TavixRangeError, TavixRemoteError, TavixError, TavixErrorCode } from "./errors";

/** Every frame starts with a header of this size. */
export const HEADER_BYTES = 32;
/** The protocol generation this client speaks; another major is refused. */
export const PROTOCOL_MAJOR = 2;
/** Bodies start 16-aligned in the frame buffer, so the client always asks for this alignment. */
export const FRAME_ALIGNMENT = 16;
/** "TVX1" in ASCII. */
const MAGIC = [0x54, 0x56, 0x58, 0x31] as const;
const U32_LIMIT = 2 ** 32;

export const FrameKind = {
  Hello: 1,
  HelloAck: 2,
  Request: 3,
  Response: 4,
  Error: 5,
  Cancel: 6,
  ReleaseObject: 7,
  StreamCredit: 8,
  StreamItem: 9,
  StreamEnd: 10,
  StreamError: 11,
  StreamCancel: 12,
  ClientStreamData: 15,
  ClientStreamEnd: 16,
  ClientStreamCancel: 17,
} as const;
export type FrameKind = (typeof FrameKind)[keyof typeof FrameKind];

/** The flags of a Response say which kind of resource it returns. */
export const ReturnedResourceKind = { None: 0, Object: 8, Stream: 16 } as const;
export type ReturnedResourceKind = (typeof ReturnedResourceKind)[keyof typeof ReturnedResourceKind];

export interface FrameHeader {
  readonly kind: number;
  readonly flags: number;
  readonly route: number;
  readonly bodyLength: number;
  readonly requestSlot: number;
  readonly requestGeneration: number;
  readonly resourceSlot: number;
  readonly resourceGeneration: number;
}

/** A received frame split into its header and body (a window of the frame's bytes). */
export interface DecodedFrame {
  readonly header: FrameHeader;
  readonly body: Uint8Array;
}

/** A 64-bit id from its two words: generation × 2^32 + slot. */
export function joinId(slot: number, generation: number): bigint {
  return (BigInt(generation) << 32n) | BigInt(slot);
}

export function requestIdOf(header: FrameHeader): bigint {
  return joinId(header.requestSlot, header.requestGeneration);
}

export function resourceIdOf(header: FrameHeader): bigint {
  return joinId(header.resourceSlot, header.resourceGeneration);
}

// Header words are read and written byte by byte: a DataView made for each frame costs more than the
// frame's few words, and the client reads and writes a frame for every stream item.
const readU32 = (bytes: Uint8Array, at: number): number =>
  ((bytes[at] ?? 0) |
    ((bytes[at + 1] ?? 0) << 8) |
    ((bytes[at + 2] ?? 0) << 16) |
    ((bytes[at + 3] ?? 0) << 24)) >>>
  0;

/** Stores as DataView's setUint32 would, little-endian: the value modulo 2^32. */
function writeU32(bytes: Uint8Array, at: number, value: number): void {
  bytes[at] = value;
  bytes[at + 1] = value >>> 8;
  bytes[at + 2] = value >>> 16;
  bytes[at + 3] = value >>> 24;
}

/** The two 64-bit words of a header, set here and copied into the frame. */
const idBytes = new Uint8Array(16);
const ids = new DataView(idBytes.buffer);

function decodeFields(frame: Uint8Array): FrameHeader {
  return {
    kind: frame[6] ?? 0,
    flags: frame[7] ?? 0,
    route: readU32(frame, 8),
    bodyLength: readU32(frame, 12),
    requestSlot: readU32(frame, 16),
    requestGeneration: readU32(frame, 20),
    resourceSlot: readU32(frame, 24),
    resourceGeneration: readU32(frame, 28),
  };
}

/** Reads a header with every check, in the order the peer's faults are told apart. */
export function readFrame(frame: Uint8Array, maximumMessageBytes: number): DecodedFrame {
  if (frame.byteLength < HEADER_BYTES) {
    throw new TavixError("FRAME_TOO_SHORT", "Tavix frame is shorter than its header");
  }
  if (MAGIC.some((byte, index) => frame[index] !== byte)) {
    throw new TavixError("FRAME_MAGIC", "Tavix frame magic mismatch");
  }
  const header = decodeFields(frame);
  if (header.bodyLength > maximumMessageBytes) {
    throw new TavixError("FRAME_TOO_LARGE", "Tavix frame exceeds maximumMessageBytes");
  }
  if (HEADER_BYTES + header.bodyLength !== frame.byteLength) {
    throw new TavixError("FRAME_LENGTH", "Tavix frame length mismatch");
  }
  if (frame[4] !== PROTOCOL_MAJOR || frame[5] !== 0) {
    throw new TavixRemoteError(TavixErrorCode.UnsupportedProtocol, "Tavix protocol major mismatch");
  }
  return { header, body: frame.subarray(HEADER_BYTES, HEADER_BYTES + header.bodyLength) };
}

/** Reads a header as it stands, for peers trusted to send well-formed frames. */
export function readFrameUnchecked(frame: Uint8Array): DecodedFrame {
  if (frame.byteLength < HEADER_BYTES) {
    throw new TavixError("FRAME_TOO_SHORT", "Tavix frame is shorter than its header");
  }
  const header = decodeFields(frame);
  return { header, body: frame.subarray(HEADER_BYTES, HEADER_BYTES + header.bodyLength) };
}

function checkDestination(target: Uint8Array, offset: number, bodyLength: number): void {
  if (
    !Number.isSafeInteger(offset) ||
    !Number.isSafeInteger(bodyLength) ||
    offset < 0 ||
    bodyLength < 0 ||
    bodyLength >= U32_LIMIT ||
    offset + HEADER_BYTES + bodyLength > target.byteLength
  ) {
    throw new TavixRangeError("DESTINATION_RANGE", "Tavix destination range is out of bounds");
  }
}

function writeWords(
  target: Uint8Array,
  offset: number,
  kind: number,
  flags: number,
  route: number,
  bodyLength: number,
  requestId: bigint,
  resourceId: bigint,
): void {
  checkDestination(target, offset, bodyLength);
  for (let i = 0; i < MAGIC.length; i++) target[offset + i] = MAGIC[i] ?? 0;
  target[offset + 4] = PROTOCOL_MAJOR;
  target[offset + 5] = PROTOCOL_MAJOR >>> 8;
  target[offset + 6] = kind;
  target[offset + 7] = flags;
  writeU32(target, offset + 8, route);
  writeU32(target, offset + 12, bodyLength);
  ids.setBigUint64(0, requestId, true);
  ids.setBigUint64(8, resourceId, true);
  target.set(idBytes, offset + 16);
}

/** Writes the header of a Request frame at `offset`. */
export function writeRequestHeader(
  target: Uint8Array,
  offset: number,
  route: number,
  bodyLength: number,
  slot: number,
  generation: number,
  resourceId: bigint,
): void {
  writeWords(target, offset, FrameKind.Request, 0, route, bodyLength, joinId(slot, generation), resourceId);
}

/** Writes any header; `requestField` is the request id or, in stream frames, the item sequence. */
export function writeFrameHeader(
  target: Uint8Array,
  offset: number,
  kind: number,
  route: number,
  bodyLength: number,
  requestField: bigint,
  resourceId: bigint,
  flags = 0,
): void {
  writeWords(target, offset, kind, flags, route, bodyLength, requestField, resourceId);
}

/** Checks a Response's flags against its resource id and names the resource kind it returns. */
export function returnedResourceOf(header: FrameHeader): ReturnedResourceKind {
  const hasResource = header.resourceSlot !== 0 || header.resourceGeneration !== 0;
  if (!hasResource && header.flags === ReturnedResourceKind.None) return ReturnedResourceKind.None;
  if (hasResource && header.flags === ReturnedResourceKind.Object) return ReturnedResourceKind.Object;
  if (hasResource && header.flags === ReturnedResourceKind.Stream) return ReturnedResourceKind.Stream;
  throw new TavixError("RESOURCE_METADATA", "Tavix response has invalid returned-resource metadata");
}
