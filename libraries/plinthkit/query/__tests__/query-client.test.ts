import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { vi } from "vitest";
import { counted, createTestClient, deferred, flush, recorder } from "./query-test-utils";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("fetching", () => {
  it("runs one request for concurrent reads of one key", async () => {
    const { client } = createTestClient();
    const answer = deferred<string>();
    const { definition, calls } = counted(["articles", 1], () => answer.promise);
    const first = recorder<string>();
    const second = recorder<string>();
    client.subscribe(definition, first.listener);
    client.subscribe({ ...definition }, second.listener);
    const fetched = client.fetch(definition);
    expect(calls()).toBe(0);
    await flush();
    expect(calls()).toBe(1);
    expect(first.last()).toMatchObject({ status: "pending", fetching: true, hasData: false, stale: true });
    answer.resolve("value");
    await expect(fetched).resolves.toBe("value");
    for (const seen of [first, second]) {
      expect(seen.last()).toMatchObject({ data: "value", status: "success", fetching: false, stale: false });
    }
    expect(calls()).toBe(1);
  });

  it("answers fresh values without a request and refetches when forced", async () => {
    const { client } = createTestClient();
    const { definition, calls } = counted("k", (call) => call);
    await expect(client.fetch(definition)).resolves.toBe(1);
    await expect(client.fetch(definition)).resolves.toBe(1);
    await expect(client.fetch(definition, { force: true })).resolves.toBe(2);
    await expect(client.refetch("k")).resolves.toBe(3);
    await expect(client.refresh("k")).resolves.toBe(3);
    await expect(client.refresh("missing")).resolves.toBeUndefined();
    expect(calls()).toBe(3);
    expect(client.getData("k")).toBe(3);
  });

  it("keeps errors per entry and the previous value unless told to drop it", async () => {
    const { client } = createTestClient();
    const failure = new Error("down");
    let fail = false;
    const good = counted("good", () => "ok");
    const bad = counted("bad", (call) => (fail ? Promise.reject(failure) : `v${call}`));
    await client.fetch(good.definition);
    await client.fetch(bad.definition);
    fail = true;
    await expect(client.fetch(bad.definition, { force: true })).rejects.toBe(failure);
    expect(client.getSnapshot("bad")).toMatchObject({
      status: "error",
      error: failure,
      data: "v1",
      stale: true,
    });
    expect(client.getSnapshot("good")).toMatchObject({ status: "success", error: null, data: "ok" });

    const dropping = counted("drop", (call) => (call > 1 ? Promise.reject(failure) : "kept"), {
      retainDataOnError: () => false,
    });
    await client.fetch(dropping.definition);
    await expect(client.fetch(dropping.definition, { force: true })).rejects.toBe(failure);
    expect(client.getSnapshot("drop")).toMatchObject({ hasData: false, data: undefined, updatedAt: null });
  });

  it("drops the value and joins both errors when the retention policy fails", async () => {
    const { client } = createTestClient();
    const failure = new Error("query");
    const policy = new Error("policy");
    const { definition } = counted("k", (call) => (call > 1 ? Promise.reject(failure) : 1), {
      retainDataOnError: () => {
        throw policy;
      },
    });
    await client.fetch(definition);
    const error: unknown = await client.fetch(definition, { force: true }).catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(AggregateError);
    expect(error).toMatchObject({
      message: "Query and retention policy failed",
      errors: [failure, policy],
      cause: failure,
    });
    expect(client.getSnapshot("k")).toMatchObject({ hasData: false, status: "error", error });
  });

  it("runs under the definition's request signal", async () => {
    const { client } = createTestClient();
    const outer = new AbortController();
    const { definition, calls, signals } = counted("k", () => new Promise<never>(() => undefined), {
      requestSignal: () => outer.signal,
    });
    const seen = recorder<never>();
    client.subscribe(definition, seen.listener);
    await flush();
    const reason = new Error("connection lost");
    outer.abort(reason);
    expect(signals[0]?.aborted).toBe(true);
    expect(seen.last()).toMatchObject({ status: "idle", fetching: false });
    await expect(client.fetch(definition)).rejects.toBe(reason);
    expect(calls()).toBe(1);
    await expect(
      client.fetch({ key: "none", query: () => 1, requestSignal: () => undefined }),
    ).rejects.toMatchObject({
      name: "AbortError",
    });
  });

  it("gives synchronous failures of the query to the entry", async () => {
    const { client } = createTestClient();
    const failure = new Error("sync");
    await expect(
      client.fetch({
        key: "k",
        query: () => {
          throw failure;
        },
      }),
    ).rejects.toBe(failure);
    expect(client.getSnapshot("k")?.status).toBe("error");
  });
});

describe("invalidation", () => {
  it("refetches subscribed entries at once and others when next used", async () => {
    const { client } = createTestClient();
    const watched = counted(["a"], (call) => call, { tags: ["articles"] });
    const idle = counted(["b"], (call) => call, { tags: ["articles"] });
    client.subscribe(watched.definition, () => undefined);
    await client.fetch(idle.definition);
    await flush();
    await vi.advanceTimersByTimeAsync(200_000);
    expect([watched.calls(), idle.calls()]).toEqual([1, 1]);
    expect(client.invalidate({ tags: ["articles"] })).toBe(2);
    expect(client.getSnapshot(["b"])?.stale).toBe(true);
    await flush();
    expect([watched.calls(), idle.calls()]).toEqual([2, 1]);
    client.subscribe(idle.definition, () => undefined);
    await flush();
    expect(client.getData(["b"])).toBe(2);
  });

  it.each([
    [{ tags: [] }, 0],
    [undefined, 3],
    [{ tags: ["x", "y"], tagMode: "all" as const }, 1],
    [{ tags: ["x", "y"] }, 2],
    [{ key: ["one"] }, 1],
    [{ key: undefined }, 0],
    [{ predicate: ({ hasData }: { hasData: boolean }) => !hasData }, 0],
    [{ tags: ["x"], predicate: ({ key }: { key: unknown }) => JSON.stringify(key) === '["two"]' }, 1],
  ])("selects with %j: %i entries", async (filter, count) => {
    const { client } = createTestClient();
    await client.fetch({ key: ["one"], query: () => 1, tags: ["x", "y"] });
    await client.fetch({ key: ["two"], query: () => 2, tags: ["x"] });
    await client.fetch({ key: ["three"], query: () => 3 });
    expect(client.invalidate(filter)).toBe(count);
  });

  it("cancels the running request by default and fetches again", async () => {
    const { client } = createTestClient();
    const answers = [deferred<string>(), deferred<string>()];
    const { definition, signals } = counted("k", (call) => answers[call - 1]?.promise ?? "late", {
      tags: ["t"],
    });
    const seen = recorder<string>();
    client.subscribe(definition, seen.listener);
    await flush();
    client.invalidate({ tags: ["t"] });
    await flush();
    expect(signals[0]?.aborted).toBe(true);
    answers[0]?.resolve("old");
    answers[1]?.resolve("new");
    await flush();
    expect(seen.snapshots.map((snapshot) => snapshot.data).filter(Boolean)).toEqual(["new"]);
  });

  it("discards a running result with cancelInFlight false and fetches again once it ends", async () => {
    const { client, reported } = createTestClient();
    const first = deferred<string>();
    const { definition, calls, signals } = counted("k", (call) => (call === 1 ? first.promise : "fresh"));
    const seen = recorder<string>();
    client.subscribe(definition, seen.listener);
    await flush();
    const joined = client.fetch(definition);
    client.invalidate({ key: "k" }, { cancelInFlight: false });
    await flush();
    expect([calls(), signals[0]?.aborted]).toEqual([1, false]);
    first.resolve("obsolete");
    await expect(joined).rejects.toMatchObject({ name: "AbortError", message: "The query was superseded" });
    await flush();
    expect(calls()).toBe(2);
    expect(seen.last()).toMatchObject({ data: "fresh", status: "success" });
    expect(seen.snapshots.some((snapshot) => snapshot.data === "obsolete")).toBe(false);
    expect(reported).toEqual([]);
  });

  it("waits for the new values, and fails with a failing refetch", async () => {
    const { client } = createTestClient();
    let fail = false;
    const answer = counted("k", (call) => (fail ? Promise.reject(new Error("no")) : call), { tags: ["t"] });
    client.subscribe(answer.definition, () => undefined);
    client.subscribe({ key: "other", query: () => "x", tags: ["t"] }, () => undefined);
    await flush();
    await expect(client.invalidateAndWait({ tags: ["t"] })).resolves.toBe(2);
    expect(client.getData("k")).toBe(2);
    fail = true;
    await expect(client.invalidateAndWait({ key: "k" })).rejects.toThrow("no");
  });

  it("swallows a prefetch's own abort and fails waiters whose refetch cannot start", async () => {
    const { client } = createTestClient();
    const prefetched = client.prefetch({ key: "p", query: () => new Promise<never>(() => undefined) });
    await flush();
    client.cancel({ key: "p" });
    await expect(prefetched).resolves.toBeUndefined();

    const connection = new AbortController();
    const reason = new Error("no connection");
    client.subscribe({ key: "k", query: () => 1, requestSignal: () => connection.signal }, () => undefined);
    await flush();
    connection.abort(reason);
    await expect(client.invalidateAndWait({ key: "k" })).rejects.toBe(reason);
  });

  it("never refetches by age with an infinite stale time", async () => {
    const { client } = createTestClient();
    const { definition, calls } = counted("k", (call) => call);
    client.subscribe(definition, () => undefined);
    await vi.advanceTimersByTimeAsync(3_000_000_000);
    expect(calls()).toBe(1);
  });

  it("announces staleness by age once without fetching", async () => {
    const { client } = createTestClient({ staleTime: 1000 });
    const { definition, calls } = counted("k", (call) => call);
    const seen = recorder<number>();
    client.subscribe(definition, seen.listener);
    await flush();
    expect(seen.last()?.stale).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(seen.last()?.stale).toBe(true);
    const count = seen.snapshots.length;
    await vi.advanceTimersByTimeAsync(10_000);
    expect([calls(), seen.snapshots.length]).toEqual([1, count]);
  });

  it("cancels requests with notification", async () => {
    const { client } = createTestClient();
    const { definition, signals } = counted("k", () => new Promise<never>(() => undefined));
    const seen = recorder<never>();
    client.subscribe(definition, seen.listener);
    await flush();
    const waiting = client.invalidateAndWait({ key: "k" }, { cancelInFlight: false });
    expect(client.cancel({ key: "k" })).toBe(1);
    expect(signals[0]?.aborted).toBe(true);
    expect(seen.last()).toMatchObject({ status: "idle", fetching: false });
    await expect(waiting).rejects.toMatchObject({ message: "The query was superseded" });
  });
});

describe("grace times", () => {
  it("removes an entry gcTime after its last subscriber leaves", async () => {
    const { client } = createTestClient({ gcTime: 1000 });
    const stop = client.subscribe({ key: "k", query: () => 1 }, () => undefined);
    await vi.advanceTimersByTimeAsync(5000);
    stop();
    stop();
    await vi.advanceTimersByTimeAsync(999);
    expect(client.size).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(client.size).toBe(0);
  });

  it("aborts an orphaned request after the inactive timeout", async () => {
    const { client } = createTestClient();
    const { definition, signals } = counted("k", () => new Promise<never>(() => undefined));
    const stop = client.subscribe(definition, () => undefined);
    const joined = client.fetch(definition);
    await flush();
    stop();
    await vi.advanceTimersByTimeAsync(59_999);
    expect([client.size, signals[0]?.aborted]).toEqual([1, false]);
    await vi.advanceTimersByTimeAsync(1);
    expect([client.size, signals[0]?.aborted]).toEqual([0, true]);
    // The callers learn of it although the query never settles.
    await expect(joined).rejects.toMatchObject({ name: "AbortError" });
  });

  it("restarts the grace time at gcTime when the orphaned request settles", async () => {
    const { client } = createTestClient({ gcTime: 100_000 });
    const answer = deferred<number>();
    const stop = client.subscribe({ key: "k", query: () => answer.promise }, () => undefined);
    await flush();
    stop();
    await vi.advanceTimersByTimeAsync(30_000);
    answer.resolve(1);
    await vi.advanceTimersByTimeAsync(99_999);
    expect(client.getData("k")).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(client.size).toBe(0);
  });

  it("clamps delays beyond the timer's range and fires again", async () => {
    const { client } = createTestClient({ gcTime: 3_000_000_000 });
    await client.fetch({ key: "k", query: () => 1 });
    await vi.advanceTimersByTimeAsync(2_147_483_647);
    expect(client.size).toBe(1);
    await vi.advanceTimersByTimeAsync(3_000_000_000 - 2_147_483_647);
    expect(client.size).toBe(0);
  });

  it("evicts only entries without subscribers", async () => {
    const { client } = createTestClient();
    client.subscribe({ key: "a", query: () => 1 }, () => undefined);
    await client.fetch({ key: "b", query: () => 2 });
    expect(client.evict()).toBe(1);
    expect(client.getData("a")).toBe(1);
    expect(client.getSnapshot("b")).toBeUndefined();
  });
});

describe("focus and reconnection", () => {
  async function staleSubscription(options = {}) {
    const test = createTestClient(options);
    const query = counted("k", (call) => call, { staleTime: 0 });
    test.client.subscribe(query.definition, () => undefined);
    await flush();
    return { ...test, calls: query.calls };
  }

  it("refetches stale subscribed entries on focus at most every 5,000 ms", async () => {
    const { page, calls } = await staleSubscription();
    page.window.dispatchEvent(new Event("focus"));
    await flush();
    expect(calls()).toBe(2);
    await vi.advanceTimersByTimeAsync(4_999);
    page.document.dispatchEvent(new Event("visibilitychange"));
    await flush();
    expect(calls()).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    page.window.dispatchEvent(new Event("focus"));
    await flush();
    expect(calls()).toBe(3);
  });

  it("ignores focus while hidden and does not throttle reconnection", async () => {
    const { page, calls } = await staleSubscription();
    page.document.visibilityState = "hidden";
    page.window.dispatchEvent(new Event("focus"));
    await flush();
    expect(calls()).toBe(1);
    page.window.dispatchEvent(new Event("online"));
    await flush();
    page.window.dispatchEvent(new Event("online"));
    await flush();
    expect(calls()).toBe(3);
  });

  it.each([{ invalidationOnly: true }, { refetchOnWindowFocus: false, refetchOnReconnect: false }])(
    "does not listen with %j",
    async (options) => {
      const { page, calls } = await staleSubscription(options);
      page.window.dispatchEvent(new Event("focus"));
      page.window.dispatchEvent(new Event("online"));
      await flush();
      expect(calls()).toBe(1);
    },
  );
});

describe("subscribers", () => {
  it("removes a listener whose first call throws and reports later failures", async () => {
    const { client, reported } = createTestClient();
    const failure = new Error("listener");
    expect(() =>
      client.subscribe({ key: "k", query: () => 1 }, () => {
        throw failure;
      }),
    ).toThrow(failure);
    let calls = 0;
    const healthy = recorder<number>();
    client.subscribe({ key: "j", query: () => 2 }, () => {
      calls += 1;
      if (calls > 1) throw failure;
    });
    client.subscribe({ key: "j", query: () => 2 }, healthy.listener);
    await flush();
    expect(healthy.last()?.data).toBe(2);
    expect(reported).toContain(failure);
    expect(client.getSnapshot("k")?.fetching).toBe(false);
  });
});
