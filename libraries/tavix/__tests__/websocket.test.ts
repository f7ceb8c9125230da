import { afterEach, describe, expect, it } from "vitest";
import { TavixClient } from "../client";
import { voidCodec } from "../codec";
import { TavixTransportClosedError } from "../errors";
import { FrameKind, HEADER_BYTES } from "../frame";
import type { TavixManifest } from "../manifest";
import { TavixWebSocketTransport, type WebSocketLike } from "../websocket";
import { frame, u32Body, u32Codec, expectRangeError } from "./fixtures";
import { helloAckFor, startPeer, type PeerFrame, type PeerSide } from "./peer";

const ENDPOINTS = ["echo", "numbers", "silent", "drop", "split", "goodbye", "text"] as const;
const route = (name: (typeof ENDPOINTS)[number]): number => ENDPOINTS.indexOf(name) + 3;
const hash = (index: number): string => "c".repeat(63) + index.toString(16);
const manifest: TavixManifest = {
  protocolMajor: 2,
  protocolMinor: 0,
  serializationRevision: "flatweave-2026-07-15",
  serviceName: "Vantrel",
  fingerprint: "f".repeat(64),
  endpoints: Object.fromEntries(
    ENDPOINTS.map((_, index) => [
      hash(index),
      { stableId: String(index + 1), requestHash: hash(index), signatureHash: hash(index) },
    ]),
  ),
};
/** Items the "numbers" stream sends in all. */
const STREAM_ITEMS = 40;
const STREAM_ID = (1n << 32n) | 77n;

/** The scripted server side of the tests. */
function answer(received: PeerFrame, side: PeerSide & { sentItems?: number }): void {
  const { header, requestId } = received;
  const respond = (body: Uint8Array, extra: Partial<Parameters<typeof frame>[0]> = {}) =>
    side.send(frame({ kind: FrameKind.Response, request: requestId, body, ...extra }));
  if (header.kind === FrameKind.Hello) side.send(helloAckFor(received.body));
  if (header.kind === FrameKind.StreamCredit) {
    for (let i = 0; i < header.route && (side.sentItems ?? 0) < STREAM_ITEMS; i++) {
      const sequence = side.sentItems ?? 0;
      side.send(
        frame({
          kind: FrameKind.StreamItem,
          resource: STREAM_ID,
          request: BigInt(sequence),
          body: u32Body(sequence * 10),
        }),
      );
      side.sentItems = sequence + 1;
    }
    if (side.sentItems === STREAM_ITEMS) {
      side.send(frame({ kind: FrameKind.StreamEnd, resource: STREAM_ID, request: BigInt(STREAM_ITEMS) }));
      side.sentItems++;
    }
  }
  if (header.kind !== FrameKind.Request) return;
  switch (header.route) {
    case route("echo"):
      return respond(
        u32Body(new DataView(received.body.buffer, received.body.byteOffset).getUint32(0, true) + 1),
      );
    case route("numbers"):
      return respond(u32Body(STREAM_ITEMS), { flags: 16, resource: STREAM_ID });
    case route("drop"):
      return side.socket.terminate();
    case route("split"): {
      const whole = frame({ kind: FrameKind.Response, request: requestId, body: u32Body(1) });
      side.send(whole.subarray(0, 34));
      return side.send(whole.subarray(34));
    }
    case route("goodbye"):
      return side.socket.close(4100, "bye");
    case route("text"):
      return side.send("not a frame");
  }
}

let stopPeer: (() => Promise<void>) | undefined;
afterEach(async () => {
  await stopPeer?.();
  stopPeer = undefined;
});

async function session() {
  const peer = await startPeer(answer);
  stopPeer = peer.stop;
  const socket = await peer.open();
  const transport = new TavixWebSocketTransport(socket);
  const client = await TavixClient.connect(transport, manifest, {
    maximumMessageBytes: 4_194_304,
    onProtocolError: () => undefined,
  });
  const side = peer.sides[0] as PeerSide;
  return { client, transport, side, socket };
}

const waitFor = async (condition: () => boolean): Promise<void> => {
  for (let i = 0; i < 200 && !condition(); i++) await new Promise((resolve) => setTimeout(resolve, 5));
};

describe("over a real WebSocket", () => {
  it("shakes hands and calls an endpoint", async () => {
    const { client, side } = await session();
    expect(client.maximumMessageBytes).toBe(1_048_576);
    expect(client.bindSignature(hash(0))).toBe(route("echo"));
    await expect(client.call(route("echo"), 41, u32Codec, u32Codec)).resolves.toBe(42);
    expect(side.received.map((f) => f.header.kind)).toEqual([FrameKind.Hello, FrameKind.Request]);
  });

  it("reads a stream under credits to its end", async () => {
    const { client, side } = await session();
    const { initial, stream } = await client.openStream(
      route("numbers"),
      undefined,
      voidCodec,
      u32Codec,
      u32Codec,
    );
    expect(initial).toBe(STREAM_ITEMS);
    const values: number[] = [];
    for await (const value of stream) values.push(value);
    expect(values).toEqual(Array.from({ length: STREAM_ITEMS }, (_, i) => i * 10));
    const credits = side.received
      .filter((f) => f.header.kind === FrameKind.StreamCredit)
      .map((f) => f.header.route);
    expect(credits[0]).toBe(16);
    expect(credits.slice(1).every((count) => count === 1)).toBe(true);
    expect(16 + credits.length - 1).toBeGreaterThanOrEqual(STREAM_ITEMS);
  });

  it("sends a Cancel when a call is aborted", async () => {
    const { client, side } = await session();
    const controller = new AbortController();
    const pending = client.withSignal(controller.signal, () =>
      client.call(route("silent"), 1, u32Codec, u32Codec),
    );
    await waitFor(() => side.received.length === 2);
    controller.abort(new Error("not needed"));
    await expect(pending).rejects.toThrow("not needed");
    await waitFor(() => side.received.length === 3);
    expect(side.received[2]).toMatchObject({
      header: { kind: FrameKind.Cancel },
      requestId: side.received[1]?.requestId,
    });
  });

  it.each([
    ["drops the socket", "drop", "Tavix WebSocket transport closed (code 1006)"],
    ["closes with a code and reason", "goodbye", "Tavix WebSocket transport closed (code 4100: bye)"],
  ] as const)("fails pending calls when the server %s", async (_name, endpoint, message) => {
    const { client, transport } = await session();
    const other = client.call(route("silent"), 1, u32Codec, u32Codec);
    const error = await client.call(route(endpoint), 1, u32Codec, u32Codec).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TavixTransportClosedError);
    expect((error as Error).message).toBe(message);
    await expect(other).rejects.toBe(error);
    expect(() => transport.reserve(HEADER_BYTES).commit(HEADER_BYTES)).toThrow(message);
  });

  it.each([
    ["a frame split over two messages", "split", "Tavix frame length mismatch"],
    ["a text message", "text", "Tavix WebSocket accepts binary messages only"],
  ] as const)("closes the socket with 4002 on %s", async (_name, endpoint, message) => {
    const { client, side } = await session();
    await expect(client.call(route(endpoint), 1, u32Codec, u32Codec)).rejects.toThrow(message);
    await expect(side.closed).resolves.toEqual({ code: 4002, reason: "Tavix protocol failure" });
  });
});

/** A socket that a test drives by hand. */
class FakeSocket implements WebSocketLike {
  binaryType = "blob";
  readyState = 1;
  readonly sent: Uint8Array[] = [];
  readonly closes: [number | undefined, string | undefined][] = [];
  readonly #listeners = new Map<string, ((event: never) => void)[]>();
  send(data: Uint8Array): void {
    this.sent.push(data.slice());
  }
  close(code?: number, reason?: string): void {
    this.closes.push([code, reason]);
    this.readyState = 3;
  }
  addEventListener(type: string, listener: (event: never) => void): void {
    this.#listeners.set(type, [...(this.#listeners.get(type) ?? []), listener]);
  }
  emit(type: string, event: unknown): void {
    for (const listener of this.#listeners.get(type) ?? []) listener(event as never);
  }
}

describe("WebSocket transport", () => {
  const valid = frame({ kind: FrameKind.Response });
  const attached = () => {
    const socket = new FakeSocket();
    const transport = new TavixWebSocketTransport(socket);
    const frames: number[] = [];
    const ends: unknown[] = [];
    transport.setReceiver((bytes) => frames.push(bytes.byteLength));
    transport.setCloseReceiver((error) => ends.push(error));
    return { socket, transport, frames, ends };
  };

  it("asks for array buffers and sends exactly the committed bytes", () => {
    const { socket, transport } = attached();
    expect(socket.binaryType).toBe("arraybuffer");
    const reservation = transport.reserve(48);
    reservation.bytes.fill(7);
    reservation.commit(40);
    expect(socket.sent.map((s) => s.byteLength)).toEqual([40]);
    expect(() => reservation.commit(40)).toThrow("Tavix WebSocket reservation was already finished");
    expectRangeError(() => transport.reserve(8).commit(9), "Tavix WebSocket commit exceeds its reservation");
    expectRangeError(() => transport.reserve(-1), "Tavix WebSocket reservation capacity is invalid");
  });

  it("delivers a blob's frame before an array buffer that arrives after it", async () => {
    const { socket, frames } = attached();
    socket.emit("message", {
      data: new Blob([frame({ kind: FrameKind.Response, body: new Uint8Array(4) }).buffer as ArrayBuffer]),
    });
    socket.emit("message", { data: valid.buffer });
    expect(frames).toEqual([]);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(frames).toEqual([36, 32]);
  });

  it("ends once with the close event, and tells a late close receiver", async () => {
    const { socket, transport, ends } = attached();
    socket.emit("close", { code: 1006, reason: "" });
    socket.emit("error", {});
    expect(ends).toHaveLength(1);
    expect((ends[0] as Error).message).toBe("Tavix WebSocket transport closed (code 1006)");
    const late: unknown[] = [];
    transport.setCloseReceiver((error) => late.push(error));
    await Promise.resolve();
    expect(late).toEqual(ends);
  });

  it("terminates with 4002 when the receiver throws on the immediate path", () => {
    const { socket, transport, ends } = attached();
    const failure = new Error("Tavix frame magic mismatch");
    transport.setReceiver(() => {
      throw failure;
    });
    socket.emit("message", { data: new Uint8Array(32) });
    expect(socket.closes).toEqual([[4002, "Tavix protocol failure"]]);
    expect(ends).toEqual([failure]);
    socket.emit("message", { data: valid });
  });

  it("refuses a frame before a client is attached", () => {
    const socket = new FakeSocket();
    const transport = new TavixWebSocketTransport(socket);
    socket.emit("message", { data: valid });
    expect(transport.endError?.message).toBe("Tavix WebSocket received a frame before a client was attached");
    expect(socket.closes).toHaveLength(1);
  });

  it("ends with 'not open' when committing to a socket that is closing", () => {
    const { socket, transport, ends } = attached();
    socket.readyState = 2;
    expect(() => transport.reserve(32).commit(32)).toThrow("Tavix WebSocket is not open");
    expect(ends[0]).toBeInstanceOf(TavixTransportClosedError);
    expect(() => transport.reserve(32).commit(32)).toThrow(ends[0] as Error);
  });
});
