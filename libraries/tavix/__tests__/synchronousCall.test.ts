import { describe, expect, it } from "vitest";
import { TavixClient } from "../client";
import { TavixRemoteError } from "../errors";
import { readFrameUnchecked, requestIdOf, type FrameHeader } from "../frame";
import type { TransportReservation } from "../transport";
import { MemoryTransport, ROUTES } from "./memoryTransport";
import { errorBody, frame, FrameKind, u32Body, u32Codec } from "./fixtures";

/** A memory transport that also answers requests within a synchronous commit. */
class SynchronousTransport extends MemoryTransport {
  readonly headers: FrameHeader[] = [];
  answer: (header: FrameHeader) => Uint8Array = (header) =>
    frame({ kind: FrameKind.Response, request: requestIdOf(header), body: u32Body(header.route * 2) });

  reserveSync(size: number): TransportReservation {
    const bytes = new Uint8Array(size);
    return {
      bytes,
      commit: () => undefined,
      commitSync: (length) => {
        const { header } = readFrameUnchecked(bytes.slice(0, length));
        this.headers.push(header);
        return this.answer(header);
      },
    };
  }
}

function clientOver(transport: MemoryTransport): TavixClient {
  return new TavixClient(transport, { maximumMessageBytes: 1024 }, ROUTES, 1024);
}

describe("synchronous calls", () => {
  it("uses the reserved slot and a counter as generation", () => {
    const transport = new SynchronousTransport();
    const client = clientOver(transport);
    expect(client.callSync(21, 1, u32Codec, u32Codec)).toBe(42);
    expect(client.callSync(4, 1, u32Codec, u32Codec)).toBe(8);
    expect(transport.headers.map((h) => [h.requestSlot, h.requestGeneration])).toEqual([
      [0xffffffff, 1],
      [0xffffffff, 2],
    ]);
  });

  it("needs a transport with synchronous reservations", () => {
    expect(() => clientOver(new MemoryTransport()).callSync(1, 1, u32Codec, u32Codec)).toThrow(
      "Tavix transport does not support synchronous reservations",
    );
  });

  it("refuses an answer for another request", () => {
    const transport = new SynchronousTransport();
    transport.answer = () => frame({ kind: FrameKind.Response, request: (9n << 32n) | 0xffffffffn });
    expect(() => clientOver(transport).callSync(1, 1, u32Codec, u32Codec)).toThrow(
      "Tavix synchronous response correlation does not match its request",
    );
  });

  it("refuses a stream and releases it", () => {
    const transport = new SynchronousTransport();
    transport.answer = (header) =>
      frame({ kind: FrameKind.Response, request: requestIdOf(header), flags: 16, resource: 5n });
    expect(() => clientOver(transport).callSync(1, 1, u32Codec, u32Codec)).toThrow(
      "Tavix synchronous response cannot return a stream",
    );
    expect(transport.sent).toMatchObject([{ header: { kind: FrameKind.StreamCancel }, resourceId: 5n }]);
  });

  it("throws the remote error of an Error answer", () => {
    const transport = new SynchronousTransport();
    transport.answer = (header) =>
      frame({ kind: FrameKind.Error, request: requestIdOf(header), body: errorBody(4, "no route") });
    const call = () => clientOver(transport).callSync(1, 1, u32Codec, u32Codec);
    expect(call).toThrow(TavixRemoteError);
    expect(call).toThrow("no route");
  });
});
