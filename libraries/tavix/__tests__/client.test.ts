import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { TavixClient } from "../client";
import { RequestSlots } from "../requestSlots";
import { voidCodec } from "../codec";
import { TavixError, TavixErrorCode, TavixRemoteError, TavixTransportClosedError } from "../errors";
import { ReturnedResourceKind } from "../frame";
import { clientOn, flush, observe, type MemoryTransport } from "./memoryTransport";
import { errorBody, frame, FrameKind, thrown, u32Body, u32Codec, expectRangeError } from "./fixtures";

function connected(options: Parameters<typeof clientOn>[0] = {}) {
  const made = clientOn({ onProtocolError: () => undefined, ...options });
  made.client.installGeneratedResponseDecoder((_index, body) => u32Codec.parse(body));
  return made;
}

function generated(client: TavixClient, value: number) {
  const size = u32Codec.serializedSize(value);
  const call = client.beginGeneratedCall(7, size, 0);
  const written = u32Codec.serializeInto(value, call.bytes, call.bodyOffset);
  const promise = client.finishGeneratedCall(call, written);
  return { call, promise, ...observe(promise) };
}

const reply = (requestId: bigint, value: number) =>
  frame({ kind: FrameKind.Response, request: requestId, body: u32Body(value) });
const lastId = (transport: MemoryTransport): bigint => transport.sent.at(-1)?.requestId ?? -1n;

describe("generated calls", () => {
  it("sends the request frame and resolves with the decoded response", async () => {
    const { client, transport } = connected();
    const first = generated(client, 41);
    expect(first.call.status).toBe("committed");
    const [sent] = transport.sent;
    expect(sent?.header).toMatchObject({
      kind: FrameKind.Request,
      route: 7,
      bodyLength: 4,
      requestSlot: 0,
      requestGeneration: 1,
    });
    expect(u32Codec.parse(sent?.body ?? new Uint8Array())).toBe(41);
    transport.deliver(reply(sent?.requestId ?? 0n, 42));
    await expect(first.promise).resolves.toBe(42);
  });

  it("reuses the slot freed last with the next generation", async () => {
    const { client, transport } = connected();
    const a = generated(client, 1);
    const b = generated(client, 2);
    expect(transport.sent.map((f) => [f.header.requestSlot, f.header.requestGeneration])).toEqual([
      [0, 1],
      [1, 1],
    ]);
    transport.deliver(reply(transport.sent[1]?.requestId ?? 0n, 20));
    transport.deliver(reply(transport.sent[0]?.requestId ?? 0n, 10));
    await Promise.all([a.promise, b.promise]);
    generated(client, 3);
    generated(client, 4);
    expect(transport.sent.slice(2).map((f) => [f.header.requestSlot, f.header.requestGeneration])).toEqual([
      [0, 2],
      [1, 2],
    ]);
  });

  it("checks its arguments before reserving anything", () => {
    const { client, transport } = connected({ maximumMessageBytes: 64 });
    expectRangeError(() => client.beginGeneratedCall(2 ** 32, 4, 0), "Tavix function index must be a u32");
    expectRangeError(() => client.beginGeneratedCall(7, 65, 0), "Tavix body exceeds maximumMessageBytes");
    expectRangeError(
      () => client.beginGeneratedCall(7, 4, -1),
      "Tavix generated response decoder must be a u32",
    );
    expect(() => client.installGeneratedResponseDecoder(() => 0)).toThrow(
      "Tavix generated response decoder was already installed",
    );
    const bare = clientOn().client;
    expect(() => bare.beginGeneratedCall(7, 4, 0)).toThrow(
      "Tavix generated response decoder is not installed",
    );
    expect(transport.sent).toHaveLength(0);
    const trusted = client.beginGeneratedCallTrusted(7, 65, 0);
    expect(trusted.bytes.byteLength).toBe(32 + 65);
    void client.abortGeneratedCall(trusted, new Error("unused")).catch(() => undefined);
  });

  it("refuses a written size that differs from the measured one, sending nothing", async () => {
    const { client, transport } = connected();
    const call = client.beginGeneratedCall(7, 4, 0);
    await expect(client.finishGeneratedCall(call, 3)).rejects.toThrow(
      "Tavix request codec size changed between measurement and write",
    );
    expect(call.status).toBe("aborted");
    expect(transport.sent).toHaveLength(0);
    expect(transport.aborted).toHaveLength(1);
    await expect(client.finishGeneratedCall(call, 4)).rejects.toThrow(
      "Tavix generated call is no longer writable",
    );
  });

  it("refuses a call of another client", async () => {
    const one = connected().client;
    const other = connected().client;
    const call = one.beginGeneratedCall(7, 4, 0);
    await expect(other.finishGeneratedCall(call, 4)).rejects.toThrow(
      "Tavix generated call belongs to a different client",
    );
    await expect(other.abortGeneratedCall(call, new Error("x"))).rejects.toThrow(
      "Tavix generated call belongs to a different client",
    );
  });

  it("abortGeneratedCall while preparing rejects with the error and frees the slot", async () => {
    const { client, transport } = connected();
    const call = client.beginGeneratedCall(7, 4, 0);
    const failure = new Error("writer failed");
    await expect(client.abortGeneratedCall(call, failure)).rejects.toBe(failure);
    expect(call.status).toBe("aborted");
    expect(transport.sent).toHaveLength(0);
    generated(client, 1);
    expect(transport.sent[0]?.header).toMatchObject({ requestSlot: 0, requestGeneration: 2 });
  });

  it("abortGeneratedCall on a committed call changes nothing", async () => {
    const { client, transport } = connected();
    const { call, promise } = generated(client, 1);
    const failure = new Error("late");
    await expect(client.abortGeneratedCall(call, failure)).rejects.toBe(failure);
    transport.deliver(reply(lastId(transport), 5));
    await expect(promise).resolves.toBe(5);
    expect(transport.kinds()).toEqual([FrameKind.Request]);
  });

  it("a write that throws leaves no half frame", async () => {
    const { client, transport } = connected();
    const failure = new Error("writer exploded");
    const broken = {
      serializedSize: () => 8,
      serializeInto: () => {
        throw failure;
      },
    };
    await expect(client.call(7, 0, broken, u32Codec)).rejects.toBe(failure);
    expect(transport.sent).toHaveLength(0);
    expect(transport.aborted).toHaveLength(1);
  });

  it("a commit that throws fails the request and drops the reservation", async () => {
    const { client, transport } = connected();
    transport.commitMode = "throw";
    await expect(client.call(7, 1, u32Codec, u32Codec)).rejects.toThrow("commit failed");
    expect(transport.aborted).toHaveLength(1);
    transport.commitMode = "sync";
    generated(client, 1);
    expect(transport.sent[0]?.header).toMatchObject({ requestSlot: 0, requestGeneration: 2 });
  });

  it("a reply before the commit settles resolves only once it has", async () => {
    const { client, transport } = connected();
    transport.commitMode = "async";
    const { call, outcome } = generated(client, 1);
    expect(call.status).toBe("publishing");
    transport.settleCommits();
    await flush();
    transport.deliver(reply(lastId(transport), 2));
    await flush();
    expect(outcome).toMatchObject({ settled: true, value: 2 });
    expect(call.status).toBe("committed");
  });
});

describe("cancellation", () => {
  it("abort before finish rejects with the reason and sends nothing", async () => {
    const { client, transport } = connected();
    const controller = new AbortController();
    const call = client.withSignal(controller.signal, () => client.beginGeneratedCall(7, 4, 0));
    controller.abort(new Error("stop"));
    u32Codec.serializeInto(1, call.bytes, call.bodyOffset);
    await expect(client.finishGeneratedCall(call, 4)).rejects.toThrow("stop");
    expect(transport.sent).toHaveLength(0);
  });

  it("abort after commit rejects at once, sends one Cancel and drops the late reply", async () => {
    const { client, transport } = connected();
    const controller = new AbortController();
    const { promise } = client.withSignal(controller.signal, () => generated(client, 1));
    const id = lastId(transport);
    controller.abort(new Error("user left"));
    await expect(promise).rejects.toThrow("user left");
    expect(transport.kinds()).toEqual([FrameKind.Request, FrameKind.Cancel]);
    expect(transport.sent[1]).toMatchObject({
      requestId: id,
      resourceId: 0n,
      header: { route: 0, bodyLength: 0 },
    });
    expect(transport.deliver(reply(id, 9))).toBeUndefined();
    expect(client.closeError).toBeUndefined();
    const next = generated(client, 2);
    transport.deliver(reply(lastId(transport), 3));
    await expect(next.promise).resolves.toBe(3);
  });

  it("a stale reply that returns a stream releases it", () => {
    const { client, transport } = connected();
    const controller = new AbortController();
    observe(client.withSignal(controller.signal, () => generated(client, 1)).promise);
    const id = lastId(transport);
    controller.abort();
    transport.deliver(
      frame({ kind: FrameKind.Response, request: id, flags: ReturnedResourceKind.Stream, resource: 77n }),
    );
    expect(transport.sent.at(-1)).toMatchObject({
      header: { kind: FrameKind.StreamCancel },
      resourceId: 77n,
    });
    expect(transport.deliver(frame({ kind: FrameKind.StreamItem, resource: 77n }))).toBeUndefined();
  });

  it("withSignal refuses an aborted signal and restores the previous one after a throw", () => {
    const { client } = connected();
    const aborted = AbortSignal.abort(new Error("already"));
    expect(() => client.withSignal(aborted, () => 1)).toThrow("already");
    const signal = new AbortController().signal;
    expect(() =>
      client.withSignal(signal, () => {
        throw new Error("inner");
      }),
    ).toThrow("inner");
    expect(client.ambientSignal).toBeUndefined();
  });
});

describe("received frames", () => {
  it("a remote error rejects its request with the code", async () => {
    const { client, transport } = connected();
    const { promise } = generated(client, 1);
    transport.deliver(
      frame({ kind: FrameKind.Error, request: lastId(transport), body: errorBody(15, "boom") }),
    );
    const error = await promise.catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TavixRemoteError);
    expect(error).toMatchObject({ code: 15, message: "boom" });
  });

  it("a connection-level error goes to onProtocolError and the connection stays open", async () => {
    const reported: unknown[] = [];
    const { client, transport } = connected({ onProtocolError: (error) => reported.push(error) });
    transport.deliver(
      frame({ kind: FrameKind.Error, body: errorBody(TavixErrorCode.RequestLimit, "slow down") }),
    );
    expect(reported).toMatchObject([{ code: 10, message: "slow down" }]);
    const { promise } = generated(client, 1);
    transport.deliver(reply(lastId(transport), 1));
    await expect(promise).resolves.toBe(1);
  });

  it("a reply for a call that declared no resource but got one is refused and the resource released", async () => {
    const { client, transport } = connected();
    const { promise } = generated(client, 1);
    transport.deliver(
      frame({
        kind: FrameKind.Response,
        request: lastId(transport),
        flags: 8,
        resource: 5n,
        body: new Uint8Array([5, 0, 0, 0, 0, 0, 0, 0]),
      }),
    );
    await expect(promise).rejects.toThrow("Tavix response resource kind does not match the declared result");
    expect(transport.sent.at(-1)).toMatchObject({
      header: { kind: FrameKind.ReleaseObject },
      resourceId: 5n,
    });
  });

  it("a body the decoder refuses rejects the request only", async () => {
    const { client, transport } = connected();
    const { promise } = generated(client, 1);
    transport.deliver(
      frame({ kind: FrameKind.Response, request: lastId(transport), body: new Uint8Array(3) }),
    );
    await expect(promise).rejects.toThrow("u32 body must be 4 bytes");
    expect(client.closeError).toBeUndefined();
  });

  const pendingId = (1n << 32n) | 0n;
  it.each([
    [
      "a reply for an unknown slot",
      frame({ kind: FrameKind.Response, request: (1n << 32n) | 5n }),
      "Tavix request ID is not pending",
    ],
    [
      "a reply with a future generation",
      frame({ kind: FrameKind.Response, request: (2n << 32n) | 0n }),
      "Tavix request ID is not pending",
    ],
    [
      "a reply with generation 0",
      frame({ kind: FrameKind.Response, request: 3n }),
      "Tavix request ID is not pending",
    ],
    [
      "a control acknowledgement with a body",
      frame({ kind: FrameKind.Response, body: new Uint8Array(1) }),
      "Tavix void body is not empty",
    ],
    [
      "a control acknowledgement with a stream",
      frame({ kind: FrameKind.Response, flags: 16, resource: 4n }),
      "Tavix control acknowledgement acquired a resource",
    ],
    [
      "invalid resource metadata",
      frame({ kind: FrameKind.Response, request: pendingId, flags: 8 }),
      "Tavix response has invalid returned-resource metadata",
    ],
    [
      "an object body that names another object",
      frame({
        kind: FrameKind.Response,
        request: pendingId,
        flags: 8,
        resource: 2n,
        body: new Uint8Array(8),
      }),
      "Tavix object body does not match its returned resource",
    ],
    [
      "a frame kind the client never receives",
      frame({ kind: FrameKind.Cancel }),
      "Tavix client received unexpected frame kind 6",
    ],
    [
      "an item for a stream never seen",
      frame({ kind: FrameKind.StreamItem, resource: 99n }),
      "Tavix stream item references an unknown stream",
    ],
    ["a bad magic", new Uint8Array(32), "Tavix frame magic mismatch"],
  ])("%s is a protocol failure that fails what is pending", async (_name, bytes, message) => {
    const { client, transport } = connected();
    const { promise } = generated(client, 1);
    const failure = transport.deliver(bytes);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe(message);
    expect(client.closeError).toBe(failure);
    expect(transport.terminated).toEqual([failure]);
    await expect(promise).rejects.toBe(failure);
    expect(() => client.beginGeneratedCall(7, 4, 0)).toThrow(message);
  });
});

describe("closing", () => {
  it("rejects every pending request with the same closed-transport error", async () => {
    const { client, transport } = connected();
    const calls = [generated(client, 1), generated(client, 2), generated(client, 3)];
    transport.close("socket gone");
    const errors = await Promise.all(calls.map((c) => c.promise.catch((e: unknown) => e)));
    expect(errors[0]).toBeInstanceOf(TavixTransportClosedError);
    expect((errors[0] as Error).message).toBe("socket gone");
    expect(new Set(errors).size).toBe(1);
    expect(thrown(() => client.beginGeneratedCall(7, 4, 0))).toBe(errors[0]);
    await expect(client.call(7, 1, u32Codec, u32Codec)).rejects.toBe(errors[0]);
  });

  it("keeps the first error, sends nothing more, and lets control frames resolve", async () => {
    const { client, transport } = connected();
    client.close(undefined);
    client.close(new Error("second"));
    expect(client.closeError).toBeInstanceOf(TavixTransportClosedError);
    expect(client.closeError?.message).toBe("Tavix transport closed");
    await expect(client.cancelStream(3n)).resolves.toBeUndefined();
    await expect(client.grantStreamCredit(3n, 1)).resolves.toBeUndefined();
    expect(transport.sent).toHaveLength(0);
  });

  it("drops a reply that arrives after the close", () => {
    const { client, transport } = connected();
    observe(generated(client, 1).promise);
    const id = lastId(transport);
    client.close(new Error("gone"));
    expect(transport.deliver(reply(id, 1))).toBeUndefined();
  });
});

describe("request slots", () => {
  it("wraps a generation of 0xFFFFFFFF to 1", () => {
    const slots = new RequestSlots<string>();
    const slot = slots.allocate("a");
    slot.generation = 0xffffffff;
    slots.retire(slot);
    expect(slots.allocate("b").generation).toBe(1);
  });

  it("treats generations up to 2^31 behind as stale and the rest as not pending", () => {
    const slots = new RequestSlots<string>();
    const slot = slots.allocate("a");
    slots.retire(slot);
    slots.allocate("b");
    expect(slots.correlate(0, 1)).toEqual({ kind: "stale" });
    expect(slots.correlate(0, 2)).toMatchObject({ kind: "pending" });
    expect(() => slots.correlate(0, 3)).toThrow("Tavix request ID is not pending");
    slot.generation = 5;
    expect(slots.correlate(0, 0xffffffff)).toEqual({ kind: "stale" });
  });

  it("refuses to grow past its limit", () => {
    const slots = new RequestSlots<string>(2);
    slots.allocate("a");
    slots.allocate("b");
    expect(() => slots.allocate("c")).toThrow("Tavix request ID slot space is exhausted");
  });
});

describe("malformed frames from the peer", () => {
  const STREAM = 5n;
  const anyU64 = fc.bigInt({ min: 0n, max: (1n << 64n) - 1n });
  const header = fc.record({
    kind: fc.integer({ min: 0, max: 20 }),
    flags: fc.constantFrom(0, 8, 16, 3),
    request: fc.oneof(fc.constant(0n), fc.constant(1n << 32n), fc.bigInt({ min: 0n, max: 3n }), anyU64),
    resource: fc.oneof(fc.constant(0n), fc.constant(STREAM), anyU64),
    body: fc.uint8Array({ maxLength: 40 }),
  });
  const mangled = fc.oneof(
    fc.uint8Array({ maxLength: 80 }),
    header.map((spec) => frame(spec)),
    fc.tuple(header, fc.integer({ min: 0, max: 72 })).map(([spec, cut]) => frame(spec).subarray(0, cut)),
    fc.tuple(header, fc.integer({ min: 0, max: 2 ** 32 - 1 })).map(([spec, length]) => {
      const bytes = frame(spec);
      new DataView(bytes.buffer).setUint32(12, length, true);
      return bytes;
    }),
  );
  const isPartError = (error: unknown): boolean =>
    error instanceof TavixError ||
    error instanceof TavixRemoteError ||
    error instanceof RangeError ||
    error instanceof TypeError;

  it("end in a protocol failure or a settled request, never in an unhandled exception", async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(mangled, { minLength: 1, maxLength: 4 }), async (frames) => {
        const { client, transport } = connected();
        const opening = client.openStream(7, undefined, voidCodec, voidCodec, u32Codec);
        const streamRequest = lastId(transport);
        transport.deliver(
          frame({ kind: FrameKind.Response, request: streamRequest, flags: 16, resource: STREAM }),
        );
        const { stream } = await opening;
        const consumed = stream.next().catch(() => undefined);
        const { promise } = generated(client, 1);
        const settled = promise.catch(() => undefined);
        for (const bytes of frames) {
          const failure = transport.deliver(bytes);
          if (failure === undefined) continue;
          expect(isPartError(failure)).toBe(true);
          expect(client.closeError).toBe(failure);
        }
        client.close(new Error("run over"));
        await Promise.all([settled, consumed]);
      }),
      { numRuns: 2000 },
    );
  });
});

describe("closing while a call is written", () => {
  it("finish reports the close error and drops the frame", async () => {
    const { client, transport } = connected();
    const call = client.beginGeneratedCall(7, 4, 0);
    const failure = new Error("socket lost");
    client.close(failure);
    await expect(client.finishGeneratedCall(call, 4)).rejects.toBe(failure);
    expect(call.status).toBe("aborted");
    expect(transport.sent).toHaveLength(0);
    expect(transport.aborted).toHaveLength(1);
  });
});
