import { describe, expect, it } from "vitest";
import type { TavixClient } from "../client";
import { voidCodec } from "../codec";
import { TavixRemoteError } from "../errors";
import { ReturnedResourceKind } from "../frame";
import { initialStreamState, reduceStream, type StreamState } from "../streamState";
import type { TavixStream } from "../stream";
import { clientOn, flush, observe, type MemoryTransport } from "./memoryTransport";
import { errorBody, frame, FrameKind, u32Body, u32Codec, expectRangeError } from "./fixtures";

interface Opened {
  client: TavixClient;
  transport: MemoryTransport;
  stream: TavixStream<number>;
  id: bigint;
}

async function openOn(
  client: TavixClient,
  transport: MemoryTransport,
  id: bigint,
  eventSubscription = false,
) {
  const promise = client.openStream(7, undefined, voidCodec, u32Codec, u32Codec, eventSubscription);
  const request = transport.sent.at(-1)?.requestId ?? 0n;
  transport.deliver(
    frame({
      kind: FrameKind.Response,
      request,
      flags: ReturnedResourceKind.Stream,
      resource: id,
      body: u32Body(100),
    }),
  );
  const opened = await promise;
  expect(opened.initial).toBe(100);
  return opened.stream;
}

async function opened(eventSubscription = false): Promise<Opened> {
  const { client, transport } = clientOn({ onProtocolError: () => undefined });
  const id = (3n << 32n) | 9n;
  const stream = await openOn(client, transport, id, eventSubscription);
  return { client, transport, stream, id };
}

const item = (id: bigint, sequence: number, value = sequence) =>
  frame({ kind: FrameKind.StreamItem, resource: id, request: BigInt(sequence), body: u32Body(value) });
const end = (id: bigint, sequence: number) =>
  frame({ kind: FrameKind.StreamEnd, resource: id, request: BigInt(sequence) });
const credits = (transport: MemoryTransport) =>
  transport.sent.filter((f) => f.header.kind === FrameKind.StreamCredit).map((f) => f.header.route);
const cancels = (transport: MemoryTransport) =>
  transport.sent.filter((f) => f.header.kind === FrameKind.StreamCancel);

describe("credit accounting", () => {
  it("grants nothing at open and the window at the first next", async () => {
    const { transport, stream, id } = await opened();
    expect(credits(transport)).toEqual([]);
    const first = stream.next();
    expect(transport.sent.at(-1)).toMatchObject({
      header: { kind: FrameKind.StreamCredit, route: 16 },
      resourceId: id,
    });
    transport.deliver(item(id, 0, 5));
    await expect(first).resolves.toEqual({ done: false, value: 5 });
    expect(credits(transport)).toEqual([16, 1]);
  });

  it("grants one credit per item handed out, not per item received", async () => {
    const { transport, stream, id } = await opened();
    void stream.next();
    for (let i = 0; i < 5; i++) transport.deliver(item(id, i));
    await flush();
    expect(credits(transport)).toEqual([16, 1]);
    await stream.next();
    await stream.next();
    expect(credits(transport)).toEqual([16, 1, 1, 1]);
  });

  it("fails the stream and cancels it when an item exceeds the credit", async () => {
    const { transport, stream, id } = await opened();
    const first = stream.next();
    for (let i = 0; i <= 17; i++) transport.deliver(item(id, i));
    await expect(first).resolves.toEqual({ done: false, value: 0 });
    for (let i = 1; i <= 16; i++) await expect(stream.next()).resolves.toEqual({ done: false, value: i });
    await expect(stream.next()).rejects.toThrow("Tavix stream item exceeds granted receive credit");
    expect(cancels(transport)).toHaveLength(1);
    expect(transport.deliver(item(id, 18))).toBeUndefined();
  });

  it.each<[string, StreamState, Parameters<typeof reduceStream>[1], Partial<StreamState>, unknown[]]>([
    [
      "the first grant",
      initialStreamState,
      { type: "start", credit: 16 },
      { outstanding: 16, started: true },
      [{ type: "grant", count: 16 }],
    ],
    [
      "an item within credit",
      { ...initialStreamState, started: true, outstanding: 1 },
      { type: "item", sequence: 0n },
      { outstanding: 0, expected: 1n },
      [{ type: "accept" }],
    ],
    [
      "an item beyond credit",
      { ...initialStreamState, started: true, expected: 16n },
      { type: "item", sequence: 16n },
      { status: "failed" },
      [{ type: "sendCancel" }],
    ],
    [
      "a consumption with a listener",
      { ...initialStreamState, started: true },
      { type: "consumed", listening: true },
      { outstanding: 1 },
      [{ type: "grant", count: 1 }],
    ],
    [
      "a consumption with nobody listening",
      { ...initialStreamState, started: true },
      { type: "consumed", listening: false },
      { deferred: 1, outstanding: 0 },
      [],
    ],
    [
      "a listener arriving with deferred credit",
      { ...initialStreamState, started: true, deferred: 3 },
      { type: "listen" },
      { deferred: 0, outstanding: 3 },
      [{ type: "grant", count: 3 }],
    ],
    [
      "a grant after the stream closed",
      { ...initialStreamState, status: "complete" },
      { type: "consumed", listening: true },
      { outstanding: 0 },
      [],
    ],
    [
      "an end at the received count",
      { ...initialStreamState, expected: 5n, outstanding: 3 },
      { type: "end", sequence: 5n },
      { status: "complete", outstanding: 0 },
      [],
    ],
  ])("reduces %s", (_name, state, action, expected, effects) => {
    const next = reduceStream(state, action);
    expect(next.state).toMatchObject(expected);
    expect(next.effects).toEqual(effects);
  });
});

describe("server frames", () => {
  it("fails at an item out of sequence", async () => {
    const { transport, stream, id } = await opened();
    const results = observe(stream.next());
    transport.deliver(item(id, 0));
    transport.deliver(item(id, 1));
    transport.deliver(item(id, 3));
    await flush();
    expect(results.outcome.value).toEqual({ done: false, value: 0 });
    await expect(stream.next()).resolves.toEqual({ done: false, value: 1 });
    await expect(stream.next()).rejects.toThrow("Tavix stream sequence mismatch: expected 2, received 3");
    expect(cancels(transport)).toHaveLength(1);
  });

  it.each([
    [5, { done: true }],
    [4, "Tavix stream sequence mismatch: expected 5, received 4"],
  ])("ends with StreamEnd %i after 5 items", async (sequence, expected) => {
    const { transport, stream, id } = await opened();
    const first = stream.next();
    for (let i = 0; i < 5; i++) transport.deliver(item(id, i));
    transport.deliver(end(id, sequence));
    await first;
    for (let i = 1; i < 5; i++) await expect(stream.next()).resolves.toMatchObject({ value: i });
    if (typeof expected === "string") await expect(stream.next()).rejects.toThrow(expected);
    else await expect(stream.next()).resolves.toMatchObject(expected);
    expect(cancels(transport)).toHaveLength(0);
    expect(transport.deliver(item(id, 5))).toBeUndefined();
  });

  it("hands out queued items before a stream error", async () => {
    const { transport, stream, id } = await opened();
    const first = stream.next();
    transport.deliver(item(id, 0));
    transport.deliver(item(id, 1));
    transport.deliver(
      frame({ kind: FrameKind.StreamError, resource: id, request: 2n, body: errorBody(15, "query failed") }),
    );
    await first;
    await expect(stream.next()).resolves.toMatchObject({ value: 1 });
    const error = await stream.next().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TavixRemoteError);
    expect(error).toMatchObject({ code: 15, message: "query failed" });
  });

  it("rejects a waiting consumer at once on a stream error", async () => {
    const { transport, stream, id } = await opened();
    const waiting = stream.next();
    transport.deliver(frame({ kind: FrameKind.StreamError, resource: id, body: errorBody(12, "closed") }));
    await expect(waiting).rejects.toMatchObject({ code: 12 });
  });

  it("fails and cancels a stream whose item does not decode", async () => {
    const { transport, stream, id } = await opened();
    const waiting = stream.next();
    transport.deliver(frame({ kind: FrameKind.StreamItem, resource: id, body: new Uint8Array(2) }));
    await expect(waiting).rejects.toThrow("u32 body must be 4 bytes");
    expect(cancels(transport)).toHaveLength(1);
    await expect(stream.next()).rejects.toThrow("u32 body must be 4 bytes");
  });

  it.each<[string, (stream: TavixStream<number>) => Promise<unknown[]>, unknown[]]>([
    [
      "an iterator",
      async (stream) => {
        const seen: unknown[] = [];
        for (let i = 0; i < 3; i++) {
          seen.push(
            await stream.next().then(
              (r) => r.value,
              (e: unknown) => (e as Error).message,
            ),
          );
        }
        return seen;
      },
      [0, "u32 body must be 4 bytes", "u32 body must be 4 bytes"],
    ],
    [
      "a subscriber",
      async (stream) => {
        const seen: unknown[] = [];
        stream.subscribe({
          next: (value) => seen.push(value),
          error: (e) => seen.push((e as Error).message),
          complete: () => seen.push("complete"),
        });
        await flush();
        return seen;
      },
      [0, "u32 body must be 4 bytes"],
    ],
  ])(
    "fails a stream whose item queued before its end does not decode, for %s",
    async (_, consume, expected) => {
      const { transport, stream, id } = await opened();
      const seen = consume(stream);
      transport.deliver(item(id, 0));
      transport.deliver(
        frame({ kind: FrameKind.StreamItem, resource: id, request: 1n, body: new Uint8Array(2) }),
      );
      transport.deliver(item(id, 2));
      transport.deliver(end(id, 3));
      await expect(seen).resolves.toEqual(expected);
      expect(cancels(transport)).toHaveLength(0);
    },
  );

  it("refuses a response that reuses an open stream id", async () => {
    const { client, transport, id } = await opened();
    const second = client.openStream(7, undefined, voidCodec, u32Codec, u32Codec);
    const request = transport.sent.at(-1)?.requestId ?? 0n;
    const failure = transport.deliver(
      frame({ kind: FrameKind.Response, request, flags: 16, resource: id, body: u32Body(1) }),
    );
    expect(failure).toMatchObject({ message: "Tavix response reused a stream resource" });
    await expect(second).rejects.toBe(failure);
  });

  it.each<[string, (client: TavixClient, transport: MemoryTransport) => bigint]>([
    [
      "a call that declared no stream",
      (client, transport) => {
        void client.call(7, 1, u32Codec, u32Codec).catch(() => undefined);
        return transport.sent.at(-1)?.requestId ?? 0n;
      },
    ],
    [
      "a call aborted after it was sent",
      (client, transport) => {
        const controller = new AbortController();
        void client
          .withSignal(controller.signal, () => client.call(7, 1, u32Codec, u32Codec))
          .catch(() => undefined);
        const request = transport.sent.at(-1)?.requestId ?? 0n;
        controller.abort();
        return request;
      },
    ],
    ["a request that was never sent", () => (5n << 32n) | 40n],
  ])("a response to %s naming an open stream fails the connection, not that stream", async (_, answered) => {
    const { client, transport, stream, id } = await opened();
    const waiting = stream.next();
    const request = answered(client, transport);
    const failure = transport.deliver(
      frame({ kind: FrameKind.Response, request, flags: 16, resource: id, body: u32Body(1) }),
    );
    expect(failure).toMatchObject({ message: "Tavix response reused a stream resource" });
    await expect(waiting).rejects.toBe(failure);
    expect(cancels(transport)).toHaveLength(0);
  });

  it("cancels the stream when the initial value does not decode", async () => {
    const { client, transport } = clientOn();
    const promise = client.openStream(7, undefined, voidCodec, u32Codec, u32Codec);
    const request = transport.sent.at(-1)?.requestId ?? 0n;
    transport.deliver(
      frame({ kind: FrameKind.Response, request, flags: 16, resource: 4n, body: new Uint8Array(1) }),
    );
    await expect(promise).rejects.toThrow("u32 body must be 4 bytes");
    expect(cancels(transport)).toMatchObject([{ resourceId: 4n }]);
  });

  it("a plain response to a stream call is refused", async () => {
    const { client, transport } = clientOn();
    const promise = client.openStream(7, undefined, voidCodec, u32Codec, u32Codec);
    transport.deliver(
      frame({ kind: FrameKind.Response, request: transport.sent.at(-1)?.requestId, body: u32Body(1) }),
    );
    await expect(promise).rejects.toThrow("Tavix stream response omitted typed stream metadata");
  });

  it("cancels a stream whose call was aborted before its value was handed over", async () => {
    const { client, transport } = clientOn();
    transport.commitMode = "async";
    const controller = new AbortController();
    const promise = client.withSignal(controller.signal, () =>
      client.openStream(7, undefined, voidCodec, u32Codec, u32Codec),
    );
    transport.settleCommits();
    const request = transport.sent.at(-1)?.requestId ?? 0n;
    transport.commitMode = "sync";
    transport.deliver(
      frame({ kind: FrameKind.Response, request, flags: 16, resource: 8n, body: u32Body(1) }),
    );
    controller.abort(new Error("closed the window"));
    await expect(promise).rejects.toThrow("closed the window");
    expect(cancels(transport)).toMatchObject([{ resourceId: 8n }]);
  });
});

describe("consumers", () => {
  it("cancel sends one StreamCancel, ends iteration and drops a late item", async () => {
    const { transport, stream, id } = await opened();
    const waiting = stream.next();
    await stream.cancel();
    await expect(waiting).resolves.toMatchObject({ done: true });
    await expect(stream.next()).resolves.toMatchObject({ done: true });
    expect(cancels(transport)).toMatchObject([{ resourceId: id }]);
    expect(transport.deliver(item(id, 0))).toBeUndefined();
    await stream.cancel();
    expect(cancels(transport)).toHaveLength(1);
  });

  it("for await ends at StreamEnd and return cancels", async () => {
    const { transport, stream, id } = await opened();
    queueMicrotask(() => {
      transport.deliver(item(id, 0, 7));
      transport.deliver(item(id, 1, 8));
      transport.deliver(end(id, 2));
    });
    const values: number[] = [];
    for await (const value of stream) values.push(value);
    expect(values).toEqual([7, 8]);
    expect(cancels(transport)).toHaveLength(0);
  });

  it("encoded mode hands out raw bodies under its own window", async () => {
    const { transport, stream, id } = await opened();
    expectRangeError(
      () => stream.encoded({ bufferedItems: 17 }),
      "Encoded stream window must be within the configured subscription window",
    );
    const encoded = stream.encoded({ bufferedItems: 4 });
    const first = encoded.next();
    expect(credits(transport)).toEqual([4]);
    transport.deliver(item(id, 0, 9));
    const { value } = await first;
    expect(encoded.decode(value as Uint8Array)).toBe(9);
    await expect(stream.next()).rejects.toThrow("Tavix streams cannot mix consumer modes");
    await encoded.cancel();
    expect(cancels(transport)).toHaveLength(1);
  });

  it("subscribers get every item, then complete", async () => {
    const { transport, stream, id } = await opened();
    const seen: string[] = [];
    const subscription = stream.subscribe({
      next: (v) => seen.push(`a${v}`),
      complete: () => seen.push("a."),
    });
    stream.subscribe({ next: (v) => seen.push(`b${v}`), complete: () => seen.push("b.") });
    expect(credits(transport)).toEqual([16]);
    transport.deliver(item(id, 0));
    transport.deliver(item(id, 1));
    await flush();
    expect(credits(transport)).toEqual([16, 1, 1]);
    transport.deliver(end(id, 2));
    await flush();
    expect(seen).toEqual(["a0", "b0", "a1", "b1", "a.", "b."]);
    expect(subscription.closed).toBe(true);
  });

  it("defers credit while no subscriber listens and grants it to the next one", async () => {
    const { transport, stream, id } = await opened();
    const subscription = stream.subscribe({ next: () => subscription.unsubscribe() });
    transport.deliver(item(id, 0));
    transport.deliver(item(id, 1));
    await flush();
    expect(credits(transport)).toEqual([16]);
    const later: number[] = [];
    stream.subscribe({ next: (v) => later.push(v) });
    await flush();
    expect(later).toEqual([1]);
    expect(credits(transport)).toEqual([16, 1, 1]);
  });

  it.each([
    [true, 1],
    [false, 0],
  ])(
    "unsubscribing the last observer (event subscription %s) sends %i StreamCancel",
    async (eventSubscription, count) => {
      const { transport, stream } = await opened(eventSubscription);
      const first = stream.subscribe({});
      const second = stream.subscribe({});
      first.unsubscribe();
      expect(cancels(transport)).toHaveLength(0);
      second.unsubscribe();
      expect(cancels(transport)).toHaveLength(count);
    },
  );

  it("gives every consumer the close error when the connection ends", async () => {
    const { client, stream } = await opened();
    const waiting = stream.next();
    const failure = new Error("socket dropped");
    client.close(failure);
    await expect(waiting).rejects.toBe(failure);
    await expect(stream.next()).rejects.toBe(failure);
  });

  it("forgets the oldest of 1,024 closed stream ids", async () => {
    const { client, transport } = clientOn({ onProtocolError: () => undefined });
    for (let i = 1; i <= 1025; i++) await (await openOn(client, transport, BigInt(i))).cancel();
    expect(transport.deliver(item(2n, 0))).toBeUndefined();
    expect(transport.deliver(item(1n, 0))).toMatchObject({
      message: "Tavix stream item references an unknown stream",
    });
  });
});
