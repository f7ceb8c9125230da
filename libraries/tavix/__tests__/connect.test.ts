import { describe, expect, it } from "vitest";
import { TavixClient } from "../client";
import { TavixErrorCode, TavixRemoteError, TavixTransportClosedError } from "../errors";
import type { TavixManifest } from "../manifest";
import { MemoryTransport } from "./memoryTransport";
import { errorBody, frame, FrameKind, textBody } from "./fixtures";

const H1 = "1".repeat(64);
const H2 = "3".repeat(64);
const R1 = "2".repeat(64);
const R2 = "4".repeat(64);
const FP = "f".repeat(64);
const CLIENT_LIMIT = 4_194_304;

const manifest: TavixManifest = {
  protocolMajor: 2,
  protocolMinor: 0,
  serializationRevision: "flatweave-2026-07-15",
  serviceName: "Vantrel",
  fingerprint: FP,
  endpoints: {
    [H1]: { stableId: "11", requestHash: R1, signatureHash: H1 },
    [H2]: { stableId: "18446744073709551615", requestHash: R2, signatureHash: H2 },
  },
};

const ack = {
  protocolMajor: 2,
  protocolMinor: 0,
  serializationRevision: "flatweave-2026-07-15",
  serviceName: "Vantrel",
  fingerprint: "e".repeat(64),
  exact: true,
  maximumMessageBytes: 1_048_576,
  routes: { [H1]: { route: 3 }, [H2]: { route: 4 } },
};

const ackFrame = (body: unknown, spec: { route?: number; request?: bigint } = {}) =>
  frame({ kind: FrameKind.HelloAck, body: textBody(JSON.stringify(body)), ...spec });

/** Connects over a memory transport whose peer answers the hello with `answer`. */
function connectWith(
  answer: Uint8Array | undefined,
  options: { manifest?: unknown; signal?: AbortSignal; limit?: number } = {},
) {
  const transport = new MemoryTransport();
  transport.onSend = (sent) => {
    if (sent.header.kind === FrameKind.Hello && answer) queueMicrotask(() => transport.deliver(answer));
  };
  const promise = TavixClient.connect(transport, (options.manifest ?? manifest) as TavixManifest, {
    maximumMessageBytes: options.limit ?? CLIENT_LIMIT,
    signal: options.signal,
  });
  return { transport, promise };
}

async function failureOf(promise: Promise<unknown>): Promise<unknown> {
  return promise.then(
    () => {
      throw new Error("expected the handshake to fail");
    },
    (error: unknown) => error,
  );
}

describe("connect", () => {
  it("sends the manifest as the hello and learns the routes", async () => {
    const { transport, promise } = connectWith(ackFrame(ack));
    const client = await promise;
    const [hello] = transport.sent;
    expect(hello?.header).toMatchObject({
      kind: FrameKind.Hello,
      route: 0,
      flags: 0,
      requestSlot: 0,
      resourceSlot: 0,
    });
    expect(JSON.parse(new TextDecoder().decode(hello?.body))).toEqual(manifest);
    expect(client.bindSignature(H1)).toBe(3);
    expect(client.bindRoute("18446744073709551615")).toBe(4);
    expect(client.maximumMessageBytes).toBe(1_048_576);
  });

  it("ignores extra routes and accepts a newer server minor", async () => {
    const extra = { ...ack, protocolMinor: 1, routes: { ...ack.routes, ["9".repeat(64)]: { route: 3 } } };
    await expect(connectWith(ackFrame(extra)).promise).resolves.toBeInstanceOf(TavixClient);
  });

  it("keeps the smaller limit for bodies sent and received", async () => {
    const { transport, promise } = connectWith(ackFrame(ack));
    const client = await promise;
    const big = frame({ kind: FrameKind.Response, request: 1n << 32n, body: new Uint8Array(1_048_577) });
    client.installGeneratedResponseDecoder(() => undefined);
    expect(() => client.beginGeneratedCall(3, 1_048_577, 0)).toThrow(
      "Tavix body exceeds maximumMessageBytes",
    );
    expect(transport.deliver(big)).toMatchObject({ message: "Tavix frame exceeds maximumMessageBytes" });
    expect(client.closeError).toBeDefined();
  });

  const routes = (entries: Record<string, unknown>) => ({ ...ack, routes: entries });
  it.each([
    ["a HelloAck that is a list", ackFrame([]), "Tavix HelloAck is not an object"],
    [
      "a HelloAck with a text major",
      ackFrame({ ...ack, protocolMajor: "2" }),
      "Tavix HelloAck compatibility fields are invalid",
    ],
    [
      "a HelloAck without a service name",
      ackFrame({ ...ack, serviceName: "" }),
      "Tavix HelloAck compatibility fields are invalid",
    ],
    [
      "a HelloAck of another service",
      ackFrame({ ...ack, serviceName: "Other" }),
      TavixErrorCode.IncompatibleSchema,
    ],
    [
      "a HelloAck of another revision",
      ackFrame({ ...ack, serializationRevision: "r2" }),
      TavixErrorCode.IncompatibleSchema,
    ],
    [
      "a HelloAck of another major",
      ackFrame({ ...ack, protocolMajor: 3 }),
      TavixErrorCode.IncompatibleSchema,
    ],
    [
      "a HelloAck without fingerprint",
      ackFrame({ ...ack, fingerprint: undefined }),
      "Tavix HelloAck fingerprint is missing",
    ],
    [
      "a HelloAck with an upper-case fingerprint",
      ackFrame({ ...ack, fingerprint: "E".repeat(64) }),
      "server fingerprint is not canonical hexadecimal",
    ],
    ["a HelloAck without exact flag", ackFrame({ ...ack, exact: 1 }), "Tavix HelloAck exact flag is invalid"],
    [
      "a HelloAck with a zero limit",
      ackFrame({ ...ack, maximumMessageBytes: 0 }),
      "Tavix HelloAck maximumMessageBytes is invalid",
    ],
    [
      "a HelloAck with a list of routes",
      ackFrame({ ...ack, routes: [] }),
      "Tavix HelloAck routes are not a flat signature map",
    ],
    [
      "a HelloAck missing a route",
      ackFrame(routes({ [H1]: { route: 3 } })),
      TavixErrorCode.IncompatibleSchema,
    ],
    [
      "a HelloAck with a route that is no object",
      ackFrame(routes({ [H1]: 3, [H2]: { route: 4 } })),
      "Tavix HelloAck route is invalid",
    ],
    [
      "a HelloAck with a negative route",
      ackFrame(routes({ [H1]: { route: -1 }, [H2]: { route: 4 } })),
      "Tavix HelloAck route number is invalid",
    ],
    [
      "a HelloAck giving two endpoints one route",
      ackFrame(routes({ [H1]: { route: 3 }, [H2]: { route: 3 } })),
      "Tavix HelloAck reuses a function index",
    ],
    [
      "a HelloAck that is not UTF-8",
      frame({ kind: FrameKind.HelloAck, body: Uint8Array.from([0xff]) }),
      TypeError,
    ],
    [
      "a HelloAck with a route field",
      ackFrame(ack, { route: 1 }),
      "Tavix connection received an invalid handshake frame",
    ],
    [
      "a HelloAck with a request id",
      ackFrame(ack, { request: 1n }),
      "Tavix connection received an invalid handshake frame",
    ],
    [
      "a Response first",
      frame({ kind: FrameKind.Response }),
      "Tavix connection received an invalid handshake frame",
    ],
    [
      "an Error first",
      frame({ kind: FrameKind.Error, body: errorBody(TavixErrorCode.Unauthorized, "who are you") }),
      TavixErrorCode.Unauthorized,
    ],
    [
      "a frame of another major",
      (() => {
        const f = ackFrame(ack);
        f[4] = 3;
        return f;
      })(),
      TavixErrorCode.UnsupportedProtocol,
    ],
  ])("refuses %s", async (_name, answer, expected) => {
    const { transport, promise } = connectWith(answer);
    const error = await failureOf(promise);
    if (typeof expected === "number") {
      expect(error).toBeInstanceOf(TavixRemoteError);
      expect((error as TavixRemoteError).code).toBe(expected);
    } else if (typeof expected === "string") expect((error as Error).message).toBe(expected);
    else expect(error).toBeInstanceOf(expected);
    expect(transport.deliver(ackFrame(ack))).toBeUndefined();
  });

  it("refuses a client minor above the server's", async () => {
    const error = await failureOf(
      connectWith(ackFrame(ack), { manifest: { ...manifest, protocolMinor: 1 } }).promise,
    );
    expect(error).toMatchObject({
      code: TavixErrorCode.IncompatibleSchema,
      message: "Tavix HelloAck compatibility fields differ from the client manifest",
    });
  });

  const endpoints = (entries: Record<string, unknown>) => ({ ...manifest, endpoints: entries });
  it.each([
    [
      "another major",
      { ...manifest, protocolMajor: 3 },
      "Tavix generated manifest uses an incompatible protocol version",
    ],
    [
      "a fractional minor",
      { ...manifest, protocolMinor: 0.5 },
      "Tavix generated manifest uses an incompatible protocol version",
    ],
    ["no revision", { ...manifest, serializationRevision: "" }, "Tavix generated manifest is incomplete"],
    [
      "a short fingerprint",
      { ...manifest, fingerprint: "abc" },
      "manifest fingerprint is not canonical hexadecimal",
    ],
    [
      "a list of endpoints",
      { ...manifest, endpoints: [] },
      "Tavix manifest endpoints must be a flat signature map",
    ],
    [
      "a key that is no hash",
      endpoints({ k: {} }),
      "manifest endpoint contract signature is not canonical hexadecimal",
    ],
    ["a contract that is no object", endpoints({ [H1]: 1 }), "Tavix manifest endpoint contract is invalid"],
    [
      "a stable id with a leading zero",
      endpoints({ [H1]: { stableId: "011", requestHash: R1, signatureHash: H1 } }),
      "manifest endpoint stable ID is not canonical",
    ],
    [
      "a stable id above u64",
      endpoints({ [H1]: { stableId: "18446744073709551616", requestHash: R1, signatureHash: H1 } }),
      "manifest endpoint stable ID exceeds u64",
    ],
    [
      "a bad request hash",
      endpoints({ [H1]: { stableId: "1", requestHash: "x", signatureHash: H1 } }),
      "manifest endpoint request signature is not canonical hexadecimal",
    ],
    [
      "a bad signature hash",
      endpoints({ [H1]: { stableId: "1", requestHash: R1, signatureHash: "x" } }),
      "manifest endpoint signature is not canonical hexadecimal",
    ],
    [
      "a key that differs from the signature",
      endpoints({ [H1]: { stableId: "1", requestHash: R1, signatureHash: H2 } }),
      "Tavix manifest endpoint key differs from its contract signature",
    ],
    [
      "two endpoints of one stable id",
      endpoints({
        [H1]: { stableId: "1", requestHash: R1, signatureHash: H1 },
        [H2]: { stableId: "1", requestHash: R2, signatureHash: H2 },
      }),
      "Tavix manifest contains a duplicate endpoint",
    ],
  ])("refuses a manifest with %s before sending anything", async (_name, bad, message) => {
    const { transport, promise } = connectWith(ackFrame(ack), { manifest: bad });
    expect(await failureOf(promise)).toMatchObject({ message });
    expect(transport.sent).toHaveLength(0);
  });

  it("refuses a hello above the client limit", async () => {
    const { promise } = connectWith(ackFrame(ack), { limit: 100 });
    const error = await failureOf(promise);
    expect(error).toBeInstanceOf(RangeError);
    expect(error).toMatchObject({ message: "Tavix client hello exceeds maximumMessageBytes" });
  });

  it("routes a partial endpoint with its metadata", async () => {
    const partialManifest = endpoints({ [R1]: { stableId: "5", requestHash: R1 } });
    const answer = ackFrame(
      routes({ [R1]: { route: 9, endpoint: { execution: "Asynchronous", response: { kind: "u32" } } } }),
    );
    const client = await connectWith(answer, { manifest: partialManifest }).promise;
    expect(client.bindPartialRoute("5", (metadata) => metadata.response)).toEqual({
      route: 9,
      responseCodec: { kind: "u32" },
    });
    const missing = ackFrame(routes({ [R1]: { route: 9, endpoint: { execution: "Later", response: 1 } } }));
    expect(await failureOf(connectWith(missing, { manifest: partialManifest }).promise)).toMatchObject({
      message: "Tavix partial endpoint execution flag is invalid",
    });
  });

  it("rejects with the abort reason and ignores a HelloAck arriving afterwards", async () => {
    const controller = new AbortController();
    const { transport, promise } = connectWith(undefined, { signal: controller.signal });
    controller.abort(new Error("user gave up"));
    expect(await failureOf(promise)).toMatchObject({ message: "user gave up" });
    expect(transport.deliver(ackFrame(ack))).toBeUndefined();
  });

  it("rejects with the transport's close error", async () => {
    const { transport, promise } = connectWith(undefined);
    transport.close(undefined);
    expect(await failureOf(promise)).toBeInstanceOf(TavixTransportClosedError);
  });

  it("fails when the hello cannot be committed", async () => {
    const transport = new MemoryTransport();
    transport.commitMode = "reject";
    const error = await failureOf(
      TavixClient.connect(transport, manifest, { maximumMessageBytes: CLIENT_LIMIT }),
    );
    expect(error).toMatchObject({ message: "commit failed" });
  });

  it("refuses an unknown or malformed endpoint binding", async () => {
    const client = await connectWith(ackFrame(ack)).promise;
    expect(() => client.bindSignature("A".repeat(64))).toThrow(
      "generated endpoint signature is not canonical hexadecimal",
    );
    expect(() => client.bindSignature("9".repeat(64))).toThrow(
      `Tavix handshake omitted endpoint signature ${"9".repeat(64)}`,
    );
    expect(() => client.bindRoute("07")).toThrow("generated endpoint stable ID is not canonical");
    expect(() => client.bindRoute("99999999999999999999")).toThrow(
      "generated endpoint stable ID exceeds u64",
    );
    expect(() => client.bindRoute("12")).toThrow("Tavix handshake omitted endpoint 12");
    expect(() => client.bindPartialRoute("11", () => 0)).toThrow(
      "Tavix handshake omitted partial response metadata for 11",
    );
  });
});
