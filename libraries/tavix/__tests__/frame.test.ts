import { describe, expect, it } from "vitest";
import {
  FrameKind,
  HEADER_BYTES,
  readFrame,
  readFrameUnchecked,
  requestIdOf,
  resourceIdOf,
  returnedResourceOf,
  ReturnedResourceKind,
  writeFrameHeader,
  writeRequestHeader,
} from "../frame";
import { TavixRemoteError, TavixErrorCode } from "../errors";
import { expectRangeError, frame } from "./fixtures";

const LIMIT = 1024;

describe("frame header", () => {
  it("writes a request header byte for byte", () => {
    const bytes = new Uint8Array(HEADER_BYTES + 3);
    writeRequestHeader(bytes, 0, 0x01020304, 3, 7, 9, (5n << 32n) | 6n);
    expect([...bytes.subarray(0, HEADER_BYTES)]).toEqual([
      0x54,
      0x56,
      0x58,
      0x31,
      2,
      0,
      FrameKind.Request,
      0,
      4,
      3,
      2,
      1,
      3,
      0,
      0,
      0,
      7,
      0,
      0,
      0,
      9,
      0,
      0,
      0,
      6,
      0,
      0,
      0,
      5,
      0,
      0,
      0,
    ]);
  });

  it("reads back every field and splits the body", () => {
    const bytes = frame({
      kind: FrameKind.Response,
      flags: ReturnedResourceKind.Stream,
      route: 11,
      request: (2n << 32n) | 3n,
      resource: (4n << 32n) | 5n,
      body: new Uint8Array([1, 2, 3]),
    });
    const { header, body } = readFrame(bytes, LIMIT);
    expect(header).toEqual({
      kind: FrameKind.Response,
      flags: 16,
      route: 11,
      bodyLength: 3,
      requestSlot: 3,
      requestGeneration: 2,
      resourceSlot: 5,
      resourceGeneration: 4,
    });
    expect(requestIdOf(header)).toBe((2n << 32n) | 3n);
    expect(resourceIdOf(header)).toBe((4n << 32n) | 5n);
    expect([...body]).toEqual([1, 2, 3]);
    expect(readFrameUnchecked(bytes).header).toEqual(header);
  });

  it.each([
    ["the widest words", 0xff, 0xff, 0xffff_ffff, 2n ** 64n - 1n, (0x8000_0000n << 32n) | 0xfedc_ba98n],
    ["high bits in every byte", FrameKind.StreamCredit, 0x80, 0x8081_8283, 0x8485_8687_8889_8a8bn, 1n << 63n],
    ["negative ids, as 64-bit words", FrameKind.StreamItem, 0, 1, -1n, -(2n ** 32n)],
  ])("writes and reads back %s at an offset", (_name, kind, flags, route, request, resource) => {
    const bodyLength = 3;
    const offset = 5;
    const bytes = new Uint8Array(offset + HEADER_BYTES + bodyLength + 2);
    writeFrameHeader(bytes, offset, kind, route, bodyLength, request, resource, flags);
    // The words as a DataView stores them, little-endian.
    const expected = new DataView(new ArrayBuffer(HEADER_BYTES));
    [0x54, 0x56, 0x58, 0x31].forEach((byte, i) => expected.setUint8(i, byte));
    expected.setUint16(4, 2, true);
    expected.setUint8(6, kind);
    expected.setUint8(7, flags);
    expected.setUint32(8, route, true);
    expected.setUint32(12, bodyLength, true);
    expected.setBigUint64(16, request, true);
    expected.setBigUint64(24, resource, true);
    expect([...bytes.subarray(offset, offset + HEADER_BYTES)]).toEqual([...new Uint8Array(expected.buffer)]);
    expect([...bytes.subarray(0, offset)]).toEqual([0, 0, 0, 0, 0]);

    const { header } = readFrameUnchecked(bytes.subarray(offset, offset + HEADER_BYTES + bodyLength));
    expect(header).toEqual({
      kind,
      flags,
      route,
      bodyLength,
      requestSlot: Number(BigInt.asUintN(32, request)),
      requestGeneration: Number(BigInt.asUintN(64, request) >> 32n),
      resourceSlot: Number(BigInt.asUintN(32, resource)),
      resourceGeneration: Number(BigInt.asUintN(64, resource) >> 32n),
    });
    expect(requestIdOf(header)).toBe(BigInt.asUintN(64, request));
    expect(resourceIdOf(header)).toBe(BigInt.asUintN(64, resource));
  });

  it("gives an empty body for a zero body length", () => {
    expect(readFrame(frame({ kind: FrameKind.Cancel }), LIMIT).body.byteLength).toBe(0);
  });

  const valid = frame({ kind: FrameKind.Response, body: new Uint8Array(4) });
  const withByte = (index: number, value: number): Uint8Array => {
    const copy = valid.slice();
    copy[index] = value;
    return copy;
  };
  it.each([
    ["31 bytes", valid.subarray(0, 31), "Tavix frame is shorter than its header"],
    ["another protocol's magic", withByte(0, 0x48), "Tavix frame magic mismatch"],
    [
      "a body above the limit",
      frame({ kind: 4, body: new Uint8Array(LIMIT + 1) }),
      "Tavix frame exceeds maximumMessageBytes",
    ],
    ["a body length longer than the frame", valid.subarray(0, 35), "Tavix frame length mismatch"],
    ["a body length shorter than the frame", Uint8Array.from([...valid, 0]), "Tavix frame length mismatch"],
  ])("refuses %s", (_name, bytes, message) => {
    expect(() => readFrame(bytes, LIMIT)).toThrow(message);
  });

  it.each([
    [3, 0],
    [2, 1],
  ])("reports major %i.%i as an unsupported protocol", (low, high) => {
    const bytes = withByte(4, low);
    bytes[5] = high;
    const failure = (() => {
      try {
        readFrame(bytes, LIMIT);
      } catch (error) {
        return error;
      }
    })();
    expect(failure).toBeInstanceOf(TavixRemoteError);
    expect(failure).toMatchObject({
      code: TavixErrorCode.UnsupportedProtocol,
      message: "Tavix protocol major mismatch",
    });
  });

  it.each([
    ["a header past the buffer", 31, 0, 0],
    ["a body past the buffer", 40, 9, 0],
    ["an offset that leaves no room", 40, 0, 9],
  ])("refuses to write %s", (_name, size, bodyLength, offset) => {
    expectRangeError(
      () => writeFrameHeader(new Uint8Array(size), offset, FrameKind.Cancel, 0, bodyLength, 0n, 0n),
      "Tavix destination range is out of bounds",
    );
  });
});

describe("returned resource metadata", () => {
  it.each([
    [0, 0n, ReturnedResourceKind.None],
    [8, 5n, ReturnedResourceKind.Object],
    [16, 1n << 32n, ReturnedResourceKind.Stream],
  ])("flags %i with resource %s is accepted", (flags, resource, kind) => {
    expect(returnedResourceOf(readFrame(frame({ kind: 4, flags, resource }), LIMIT).header)).toBe(kind);
  });

  it.each([
    [8, 0n],
    [16, 0n],
    [0, 3n],
    [24, 3n],
    [1, 3n],
  ])("flags %i with resource %s is refused", (flags, resource) => {
    const { header } = readFrame(frame({ kind: 4, flags, resource }), LIMIT);
    expect(() => returnedResourceOf(header)).toThrow("Tavix response has invalid returned-resource metadata");
  });
});
