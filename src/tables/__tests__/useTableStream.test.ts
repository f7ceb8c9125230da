// @vitest-environment jsdom
import { createRoot, createSignal } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { createQueryClient, hashQueryKey, readonlyListGet } from "@vantrel/plinthkit";
import type { OpenedTableStream } from "../table-stream-reader";
import {
  markPrefetched,
  openTableStream,
  registerView,
  tableStreamKey,
  type TableStreamCall,
} from "../table-stream-registry";
import { createTableStream, useTableStream } from "../useTableStream";
import { fakeAmbientSignal, withConnection } from "../../tavix/__tests__/hookHarness";

const list = (rows: number[]) => ({ length: rows.length, get: (i: number) => rows[i] as number });
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A table call whose stream gives its batches one per `next()`, shaped like a Tavix stream. */
function fakeCall(total: number, initial: number[], batches: number[][]) {
  const cancel = vi.fn(() => Promise.resolve());
  const execute = vi.fn((options: { order_by: number }) => {
    let index = 0;
    const opened: OpenedTableStream<number> = {
      initial: { rows: list(initial.map((v) => v + options.order_by * 1000)), total },
      stream: {
        next: () => {
          const next = batches[index++];
          return Promise.resolve(
            next ? { done: false, value: list(next) } : { done: true, value: undefined },
          );
        },
        cancel,
      },
    };
    return Promise.resolve(opened);
  });
  const call: TableStreamCall<number> = {
    arguments: [7],
    metadata: { stableId: "42", path: "articoli::get_articoli" },
    execute,
  };
  return { call, execute, cancel };
}

function environment() {
  const presentError = vi.fn();
  return {
    presentError,
    env: { connected: () => true, generation: () => 1, queryClient: createQueryClient(), presentError },
  };
}

function openView(
  env: ReturnType<typeof environment>["env"],
  call: TableStreamCall<number>,
  order: () => number = () => 0,
) {
  return createRoot((dispose) => ({ source: createTableStream(env, () => call, order, [])[0], dispose }));
}

describe("useTableStream", () => {
  it("publishes the source, runs totals over every batch and shares one reader", async () => {
    const { call, execute, cancel } = fakeCall(5, [1, 2], [[3, 4], [5]]);
    const { env } = environment();
    const first = createRoot((dispose) => {
      const [source, createTotal] = createTableStream(
        env,
        () => call,
        () => 0,
        ["articoli"],
      );
      return { source, sum: createTotal((row) => row), dispose };
    });
    await flush();
    await flush();
    expect(first.source()?.initialPage.count).toBe(5);
    expect(first.source()?.pageSize).toBe(2);
    // Reading starts two frames after the source is shown.
    await vi.waitFor(() => expect(first.sum()).toBe(15));
    const second = createRoot((dispose) => ({
      source: createTableStream(
        env,
        () => call,
        () => 0,
        ["articoli"],
      )[0],
      dispose,
    }));
    await flush();
    expect(execute).toHaveBeenCalledTimes(1);
    expect(second.source()?.loadPage(2, new AbortController().signal)).toHaveProperty("length", 1);
    first.dispose();
    second.dispose();
    expect(cancel).not.toHaveBeenCalled();
  });

  it("cancels and evicts the stream when the last view leaves before the end", async () => {
    const { call, cancel } = fakeCall(10, [1, 2], []);
    const { env } = environment();
    const view = openView(env, call);
    await flush();
    expect(view.source()).not.toBeNull();
    view.dispose();
    expect(cancel).toHaveBeenCalledTimes(1);
    expect(env.queryClient.size).toBe(0);
  });

  it("opens a new stream for a new order and sends its code", async () => {
    const { call, execute } = fakeCall(2, [1, 2], []);
    const { env } = environment();
    const [order, setOrder] = createSignal(0);
    const view = openView(env, call, order);
    await flush();
    setOrder(3);
    await flush();
    expect(execute.mock.calls.map(([options]) => options)).toEqual([{ order_by: 0 }, { order_by: 3 }]);
    expect(readonlyListGet(view.source()?.initialPage.rows ?? [], 0)).toBe(3001);
    view.dispose();
  });

  it("reopens quietly a stream it left before the stream answered", async () => {
    const { call, execute } = fakeCall(2, [1, 2], []);
    const opened = execute.getMockImplementation() as typeof execute;
    let answer: () => void = () => undefined;
    execute.mockImplementationOnce(
      (options) =>
        new Promise((resolve) => {
          answer = () => resolve(opened(options));
        }),
    );
    const { env, presentError } = environment();
    const [order, setOrder] = createSignal(0);
    const view = openView(env, call, order);
    await flush();
    setOrder(3);
    await flush();
    answer();
    await flush();
    setOrder(0);
    await flush();
    await flush();
    expect(presentError).not.toHaveBeenCalled();
    expect(execute.mock.calls.map(([options]) => options)).toEqual([
      { order_by: 0 },
      { order_by: 3 },
      { order_by: 0 },
    ]);
    expect(readonlyListGet(view.source()?.initialPage.rows ?? [], 0)).toBe(1);
    view.dispose();
  });

  it("reads a stream that failed again when the list is opened after its views left", async () => {
    const { call, execute } = fakeCall(4, [1, 2], [[3, 4]]);
    const opened = execute.getMockImplementation() as typeof execute;
    execute.mockImplementationOnce(async (options) => {
      const { initial, stream } = await opened(options);
      return { initial, stream: { ...stream, next: () => Promise.reject(new Error("Servizio interrotto")) } };
    });
    const { env, presentError } = environment();
    const first = openView(env, call);
    await vi.waitFor(() => expect(presentError).toHaveBeenCalledTimes(1));
    first.dispose();
    const again = openView(env, call);
    await flush();
    expect(execute).toHaveBeenCalledTimes(2);
    await flush();
    expect(again.source()?.initialPage.count).toBe(4);
    again.dispose();
  });

  it("presents a failed stream once and shows no source", async () => {
    const { call } = fakeCall(5, [], []);
    const { env, presentError } = environment();
    const view = openView(env, call);
    await flush();
    expect(view.source()).toBeNull();
    expect(presentError).toHaveBeenCalledTimes(1);
    expect(presentError.mock.calls[0]?.[0]).toHaveProperty(
      "message",
      "A non-empty table stream returned an empty first chunk",
    );
    view.dispose();
  });
});

describe("openTableStream", () => {
  it.each([
    [
      "a call that fails",
      (call: TableStreamCall<number>) =>
        vi.mocked(call.execute).mockRejectedValueOnce(new Error("Servizio non disponibile")),
    ],
    [
      "a stream that cannot be read",
      (call: TableStreamCall<number>) =>
        vi.mocked(call.execute).mockResolvedValueOnce({
          initial: { rows: list([]), total: 3 },
          stream: { next: vi.fn(), cancel: () => Promise.resolve() },
        }),
    ],
  ])(
    "forgets a prefetch that ends in %s, so that a view left before its answer cancels the stream",
    async (name, failFirst) => {
      const { call, cancel } = fakeCall(4, [1, 2], [[3, 4]]);
      const key = tableStreamKey(
        1,
        { ...call, metadata: { ...call.metadata, stableId: `prefetch ${name}` } },
        0,
      );
      const text = hashQueryKey(key);
      failFirst(call);
      markPrefetched(text);
      await expect(openTableStream(call, 0, key)).rejects.toThrow();
      const unregister = registerView(text);
      const opening = openTableStream(call, 0, key);
      unregister();
      await expect(opening).rejects.toThrow("The table stream was abandoned before its initial response");
      expect(cancel).toHaveBeenCalledTimes(1);
    },
  );
});

describe("useTableStream in the application's providers", () => {
  it("opens under the session's signal and opens afresh for a new connection", async () => {
    const { call, execute } = fakeCall(2, [1, 2], []);
    const ambient: (AbortSignal | undefined)[] = [];
    const opened = execute.getMockImplementation();
    execute.mockImplementation((options) => {
      ambient.push(fakeAmbientSignal());
      return (opened as typeof execute)(options);
    });
    const harness = withConnection(
      () =>
        useTableStream(
          () => call,
          () => 0,
        )[0],
    );
    await vi.waitFor(() => expect(harness.value()).not.toBeNull());
    const firstSession = harness.connection.sessionSignal();
    expect(ambient).toEqual([firstSession]);
    harness.drop();
    await vi.waitFor(() => expect(execute).toHaveBeenCalledTimes(2));
    expect(firstSession?.aborted).toBe(true);
    expect(ambient[1]).toBe(harness.connection.sessionSignal());
    expect(ambient[1]?.aborted).toBe(false);
    harness.dispose();
  });

  it("throws the providers' own message outside them", () => {
    expect(() =>
      createRoot(() =>
        useTableStream(
          () => null,
          () => 0,
        ),
      ),
    ).toThrow("Tavix connection context is not available");
  });
});
