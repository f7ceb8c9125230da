import { describe, expect, it } from "vitest";
import { FrameKind, HEADER_BYTES, readFrame, writeFrameHeader } from "@vantrel/tavix";
import type { TavixTransport } from "@vantrel/tavix";
import { connectService } from "../../../../../src/tavix-api/connectService";
import { api } from "../../../../../src/tavix-api/api";
import { SessionInfoCodec } from "../../../../../src/tavix-api/codecs";
import { serviceManifest } from "../../../../../src/tavix-api/manifest";

const LIMIT = 4_194_304;
// Routes the fake server grants: its manifest index plus this offset, so a frame names its endpoint.
const ROUTE_BASE = 500;

function frame(kind: number, body: Uint8Array, route = 0, request = 0n): Uint8Array {
  const bytes = new Uint8Array(HEADER_BYTES + body.length);
  writeFrameHeader(bytes, 0, kind, route, body.length, request, 0n);
  bytes.set(body, HEADER_BYTES);
  return bytes;
}

/** A server on the far side of a memory transport: answers the hello, records requests. */
function fakeServer() {
  const requests: ReturnType<typeof readFrame>[] = [];
  let receive: (frame: Uint8Array) => void = () => {};
  const hashes = Object.keys(serviceManifest.endpoints);
  const ack = {
    protocolMajor: 2,
    protocolMinor: 0,
    serializationRevision: serviceManifest.serializationRevision,
    serviceName: serviceManifest.serviceName,
    fingerprint: serviceManifest.fingerprint,
    exact: true,
    maximumMessageBytes: LIMIT,
    routes: Object.fromEntries(hashes.map((hash, index) => [hash, { route: ROUTE_BASE + index }])),
  };
  const transport: TavixTransport = {
    setReceiver: (r) => {
      receive = r;
    },
    setCloseReceiver: () => {},
    terminate: () => {},
    reserve: (size) => {
      const bytes = new Uint8Array(size);
      return {
        bytes,
        commit: (length: number) => {
          const sent = readFrame(bytes.slice(0, length), LIMIT);
          if (sent.header.kind === FrameKind.Hello) {
            const body = new TextEncoder().encode(JSON.stringify(ack));
            queueMicrotask(() => receive(frame(FrameKind.HelloAck, body)));
          } else {
            requests.push(sent);
          }
        },
      };
    },
  };
  const respond = (index: number, body: Uint8Array) => {
    const request = requests[index];
    if (request === undefined) throw new Error("no such request");
    const id = (BigInt(request.header.requestGeneration) << 32n) | BigInt(request.header.requestSlot);
    receive(frame(FrameKind.Response, body, request.header.route, id));
  };
  return { transport, requests, respond };
}

function sessionBody(username: string): Uint8Array {
  const value = {
    id: 7,
    permissions: new Uint8Array([1]),
    username,
    permission_bits: ["clienti.ordini.DELETE"],
    quantity_scale: 3,
    quantity_display_scale: 2,
  };
  const body = new Uint8Array(SessionInfoCodec.serializedSize(value));
  SessionInfoCodec.serializeInto(value, body, 0);
  return body;
}

describe("connectService", () => {
  it("binds every module to the newest client and decodes results by manifest index", async () => {
    const first = fakeServer();
    await connectService(first.transport, { maximumMessageBytes: LIMIT });
    const answer = api.general.get_session_info();
    expect(first.requests.map((r) => r.header.route)).toEqual([ROUTE_BASE + 58]);
    first.respond(0, sessionBody("anna"));
    const session = await answer;
    expect(session.username.decode()).toBe("anna");
    expect(session.permission_bits.get(0).decode()).toBe("clienti.ordini.DELETE");

    const second = fakeServer();
    await connectService(second.transport, { maximumMessageBytes: LIMIT });
    const again = api.general.get_session_info();
    expect(first.requests).toHaveLength(1);
    expect(second.requests.map((r) => r.header.route)).toEqual([ROUTE_BASE + 58]);
    second.respond(0, sessionBody("bruno"));
    expect((await again).username.decode()).toBe("bruno");
  });
});
