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
