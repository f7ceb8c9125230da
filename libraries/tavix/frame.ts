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

function view(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

function decodeFields(frame: Uint8Array): FrameHeader {
  const data = view(frame);
  return {
    kind: data.getUint8(6),
    flags: data.getUint8(7),
    route: data.getUint32(8, true),
    bodyLength: data.getUint32(12, true),
    requestSlot: data.getUint32(16, true),
    requestGeneration: data.getUint32(20, true),
    resourceSlot: data.getUint32(24, true),
    resourceGeneration: data.getUint32(28, true),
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
  const data = view(target);
  target.set(MAGIC, offset);
  data.setUint16(offset + 4, PROTOCOL_MAJOR, true);
  data.setUint8(offset + 6, kind);
  data.setUint8(offset + 7, flags);
  data.setUint32(offset + 8, route, true);
  data.setUint32(offset + 12, bodyLength, true);
  data.setBigUint64(offset + 16, BigInt.asUintN(64, requestId), true);
  data.setBigUint64(offset + 24, BigInt.asUintN(64, resourceId), true);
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
