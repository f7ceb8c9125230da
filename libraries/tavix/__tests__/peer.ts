import { once } from "node:events";
import type { AddressInfo } from "node:net";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import type * as WsModule from "ws";
import { readFrameUnchecked, requestIdOf, resourceIdOf, type FrameHeader } from "../frame";
import type { WebSocketLike } from "../websocket";
import { frame, FrameKind, textBody } from "./fixtures";

// The test run resolves packages with browser conditions, which give ws's browser stub; load the Node build by path.
const nodeRequire = createRequire(import.meta.url);
const wsEntry = join(dirname(nodeRequire.resolve("ws/package.json")), "index.js");
const { WebSocket, WebSocketServer } = nodeRequire(wsEntry) as typeof WsModule;
type WebSocket = WsModule.WebSocket;

export interface PeerFrame {
  readonly header: FrameHeader;
  readonly body: Uint8Array;
  readonly requestId: bigint;
  readonly resourceId: bigint;
}

/** What the peer sees on one connection, and how it answers. */
export interface PeerSide {
  readonly socket: WebSocket;
  readonly received: PeerFrame[];
  readonly closed: Promise<{ code: number; reason: string }>;
  send(bytes: Uint8Array | string): void;
}

/** A real WebSocket server on loopback whose answers a test scripts frame by frame. */
export async function startPeer(answer: (received: PeerFrame, side: PeerSide) => void) {
  const server = new WebSocketServer({ host: "127.0.0.1", port: 0 });
  await once(server, "listening");
  const sides: PeerSide[] = [];
  server.on("connection", (socket) => {
    const closed = new Promise<{ code: number; reason: string }>((resolve) =>
      socket.on("close", (code, reason) => resolve({ code, reason: reason.toString() })),
    );
    const side: PeerSide = { socket, received: [], closed, send: (bytes) => socket.send(bytes) };
    sides.push(side);
    socket.on("message", (data: Buffer) => {
      const bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength).slice();
      const { header, body } = readFrameUnchecked(bytes);
      const received = { header, body, requestId: requestIdOf(header), resourceId: resourceIdOf(header) };
      side.received.push(received);
      answer(received, side);
    });
  });
  const { port } = server.address() as AddressInfo;
  return {
    url: `ws://127.0.0.1:${port}`,
    sides,
    async open(): Promise<WebSocketLike & WebSocket> {
      const socket = new WebSocket(`ws://127.0.0.1:${port}`);
      await once(socket, "open");
      return socket as WebSocketLike & WebSocket;
    },
    async stop(): Promise<void> {
      for (const client of server.clients) client.terminate();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

/** The HelloAck a peer built from the same service description would send. */
export function helloAckFor(hello: Uint8Array, maximumMessageBytes = 1_048_576): Uint8Array {
  const manifest = JSON.parse(new TextDecoder().decode(hello)) as {
    endpoints: Record<string, unknown>;
    [key: string]: unknown;
  };
  const routes = Object.fromEntries(
    Object.keys(manifest.endpoints).map((key, index) => [key, { route: index + 3 }]),
  );
  const { endpoints: _endpoints, ...fields } = manifest;
  const ack = { ...fields, exact: true, maximumMessageBytes, routes };
  return frame({ kind: FrameKind.HelloAck, body: textBody(JSON.stringify(ack)) });
}
