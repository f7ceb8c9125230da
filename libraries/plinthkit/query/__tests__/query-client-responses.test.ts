import { createComputed, createRoot } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { QueryClient } from "../query-client";
import type { QueryDefinition } from "../query-types";
import { counted, createTestClient, deferred, flush, recorder } from "./query-test-utils";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

interface Resource {
  readonly id: number;
}

/** An identity query whose values must be released. */
function leased(key: unknown, extra: Partial<QueryDefinition<Resource>> = {}) {
  const released: number[] = [];
  const query = counted<Resource>(key, (call) => ({ id: call }), {
    reactivity: "identity",
    release: (data) => released.push(data.id),
    ...extra,
  });
  return { ...query, released };
}

describe("leases and release", () => {
  it("keeps a leased value until the lease is released, after its subscriber left", async () => {
    const { client } = createTestClient({ gcTime: 1000 });
    const { definition, released } = leased("k");
    const stop = client.subscribe(definition, () => undefined);
    await flush();
    const lease = client.acquireData<Resource>("k");
    stop();
    await vi.advanceTimersByTimeAsync(1000);
    expect(client.size).toBe(0);
    expect(released).toEqual([]);
    expect(lease?.data).toEqual({ id: 1 });
    lease?.release();
    lease?.release();
    expect(released).toEqual([1]);
    expect(() => lease?.data).toThrow(new Error("The query response lease has been released"));
  });

  it("releases a replaced value and a value that arrives too late", async () => {
    const { client } = createTestClient();
    const third = deferred<Resource>();
    const released: number[] = [];
    const { definition } = counted<Resource>("k", (call) => (call === 3 ? third.promise : { id: call }), {
      reactivity: "identity",
      release: (data) => released.push(data.id),
    });
    await client.fetch(definition);
    await client.fetch(definition, { force: true });
    expect(released).toEqual([1]);
    const late = client.fetch(definition, { force: true });
    await flush();
    client.setData("k", { id: 99 });
    await expect(late).rejects.toMatchObject({ name: "AbortError" });
    third.resolve({ id: 3 });
    await flush();
    expect(released).toEqual([1, 2, 3]);
    expect(client.acquireData("missing")).toBeUndefined();
  });

  it("reports release failures without breaking the cache", async () => {
    const { client, reported } = createTestClient();
    const failure = new Error("release");
    const { definition } = leased("k", {
      release: () => {
        throw failure;
      },
    });
    await client.fetch(definition);
    await client.fetch(definition, { force: true });
    expect(reported).toEqual([failure]);
    expect(client.getData("k")).toEqual({ id: 2 });
  });

  it("turns an observed failure into an error and drops the value", async () => {
    const { client } = createTestClient();
    const watchers: ((error: unknown) => void)[] = [];
    const stopped: number[] = [];
    const { definition, released } = leased("k", {
      observeFailure: (data, onFailure) => {
        watchers.push(onFailure);
        return () => stopped.push(data.id);
      },
    });
    const seen = recorder<Resource>();
    client.subscribe(definition, seen.listener);
    await flush();
    const failure = new Error("closed");
    watchers[0]?.(failure);
    expect(seen.last()).toMatchObject({ status: "error", error: failure, hasData: false });
    expect([stopped, released]).toEqual([[1], [1]]);
  });

  it("fails a commit whose value fails while watching starts", async () => {
    const { client } = createTestClient();
    const failure = new Error("already closed");
    const { definition, released } = leased("k", {
      observeFailure: (_, onFailure) => {
        onFailure(failure);
        return () => undefined;
      },
    });
    await expect(client.fetch(definition)).rejects.toBe(failure);
    expect(released).toEqual([1]);
    expect(client.getSnapshot("k")).toMatchObject({ status: "error", hasData: false });
  });
});

describe("validity", () => {
  it("refuses a negative validity", async () => {
    const { client } = createTestClient();
    const { definition, released } = leased("k", { validFor: () => -1 });
    await expect(client.fetch(definition)).rejects.toThrow(
      new RangeError("Response validity must be non-negative milliseconds"),
    );
    expect(client.getSnapshot("k")?.status).toBe("error");
    expect(released).toEqual([1]);
  });

  it("expires a value after its validity and fetches again while subscribed", async () => {
    const { client } = createTestClient();
    const expired: number[] = [];
    const { definition, calls, released } = leased("k", {
      validFor: () => 10,
      expire: (data) => expired.push(data.id),
    });
    const seen = recorder<Resource>();
    client.subscribe(definition, seen.listener);
    await flush();
    const snapshot = seen.last();
    const lease = client.acquireData<Resource>("k");
    await vi.advanceTimersByTimeAsync(10);
    expect(calls()).toBe(2);
    expect(expired).toEqual([1]);
    expect(seen.last()?.data).toEqual({ id: 2 });
    expect(() => snapshot?.data).toThrow("The query was superseded");
    expect(() => lease?.data).toThrow("The query was superseded");
    expect(released).toEqual([]);
    lease?.release();
    expect(released).toEqual([1]);
  });

  it("expires what is left when disposed, and refuses every later operation", async () => {
    const { client } = createTestClient();
    const expired: number[] = [];
    const { definition, released } = leased("k", { expire: (data) => expired.push(data.id) });
    await client.fetch(definition);
    client.dispose();
    client.dispose();
    expect([expired, released, client.size]).toEqual([[1], [1], 0]);
    const disposed = new Error("QueryClient has been disposed");
    expect(() => client.getData("k")).toThrow(disposed);
    expect(() => client.subscribe(definition, () => undefined)).toThrow(disposed);
    expect(() => client.invalidate()).toThrow(disposed);
    expect(() => client.setData("k", 1)).toThrow(disposed);
    expect(() => client.evict()).toThrow(disposed);
  });
});

describe("registration", () => {
  const query = () => 1;
  const other = () => undefined;

  it.each([
    [
      { gcTime: 5 },
      Error,
      "Queries sharing a key must share cache policy; use one definition or a distinct key",
    ],
    [
      { staleTime: 5 },
      Error,
      "Queries sharing a key must share cache policy; use one definition or a distinct key",
    ],
    [
      { reactivity: "identity" as const },
      Error,
      "Query key a1[s1:k;] was reused with incompatible reactivity",
    ],
    [{ reactivity: { key: "id" } }, Error, "Query key a1[s1:k;] was reused with incompatible reactivity"],
    [{ release: other }, TypeError, "Leased query responses require identity storage"],
    [{ observeFailure: () => other }, TypeError, "Observed query responses require identity storage"],
    [{ expire: other }, TypeError, "Expiring query responses require identity storage"],
    [{ validFor: () => 1 }, Error, "Queries sharing a key must share response validity"],
    [{ retainDataOnError: () => true }, Error, "Queries sharing a key must share error retention policy"],
    [{ tags: ["b"] }, Error, "Queries sharing a key must share tags"],
    [{ gcTime: -1 }, RangeError, "gcTime must be a non-negative number"],
    [{ query: undefined }, TypeError, "A query function is required"],
  ])("refuses a second definition with %j", (change, type, message) => {
    const { client } = createTestClient();
    client.subscribe({ key: ["k"], query, tags: ["a"] }, () => undefined);
    const second = { key: ["k"], query, ...change } as QueryDefinition;
    expect(() => client.subscribe(second, () => undefined)).toThrow(new type(message));
  });

  it.each([[[""]], [[1]], ["tag"]])("refuses the tags %j", (tags) => {
    const { client } = createTestClient();
    expect(() => client.subscribe({ key: "k", query, tags } as QueryDefinition, () => undefined)).toThrow(
      new TypeError("Query tags must be non-empty strings"),
    );
    expect(client.size).toBe(0);
  });

  it("refuses a different release among identity queries, and accepts the same options again", () => {
    const { client } = createTestClient();
    const release = () => undefined;
    client.fetch({ key: "k", query, reactivity: "identity", release }).catch(() => undefined);
    expect(() =>
      client.fetch({ key: "k", query: other, reactivity: "identity", release }).catch(() => undefined),
    ).not.toThrow();
    expect(() => client.fetch({ key: "k", query, reactivity: "identity", release: other })).toThrow(
      "Queries sharing a key must share response ownership",
    );
  });

  it.each([
    [{ gcTime: -1 }, "gcTime must be a non-negative number"],
    [{ staleTime: Number.NaN }, "staleTime must be a non-negative number"],
    [{ inactiveRequestTimeout: -5 }, "inactiveRequestTimeout must be a non-negative number"],
    [{ focusThrottle: Number.POSITIVE_INFINITY }, "focusThrottle must be a non-negative number"],
  ])("refuses client options %j", (options, message) => {
    expect(() => new QueryClient(options)).toThrow(new RangeError(message));
  });

  it("accepts infinite grace times", () => {
    expect(
      () => new QueryClient({ gcTime: Number.POSITIVE_INFINITY, inactiveRequestTimeout: Infinity }),
    ).not.toThrow();
  });
});

describe("stored values", () => {
  it("writes data with its tags and updates it", () => {
    const { client } = createTestClient();
    expect(client.setData(["k"], { n: 1 }, { tags: ["t"] })).toEqual({ n: 1 });
    expect(client.updateData<{ n: number }>(["k"], (current) => ({ n: current.n + 1 }))).toEqual({ n: 2 });
    expect(client.updateData("missing", () => 1)).toBeUndefined();
    expect(client.invalidate({ tags: ["t"] })).toBe(1);
    client.setTags(["k"], ["u"]);
    expect([client.invalidate({ tags: ["t"] }), client.invalidate({ tags: ["u"] })]).toEqual([0, 1]);
    expect(client.getSnapshot(["k"])).toMatchObject({ stale: true, data: { n: 2 } });
  });

  it.each([
    [[{ id: 1 }, { name: "x" }], 'Query row at index 1 is missing key "id"'],
    [[{ id: 1 }, null], 'Query row at index 1 is missing key "id"'],
    [[{ id: 1 }, { id: 2 }, { id: 1 }], "Duplicate query row key 1 at index 2"],
  ])("refuses keyed rows %j", async (rows, message) => {
    const { client } = createTestClient();
    await expect(client.fetch({ key: "k", query: () => rows, reactivity: { key: "id" } })).rejects.toThrow(
      new TypeError(message),
    );
    expect(client.getSnapshot("k")?.status).toBe("error");
  });

  it("replaces only the changed rows of a keyed list", async () => {
    const { client } = createTestClient();
    type Row = { id: number; name: string };
    let rows: Row[] = [
      { id: 1, name: "a" },
      { id: 2, name: "b" },
    ];
    const definition: QueryDefinition<Row[]> = { key: "rows", query: () => rows, reactivity: { key: "id" } };
    const data = await client.fetch(definition);
    const runs = { first: 0, second: 0 };
    const dispose = createRoot((dispose) => {
      createComputed(() => {
        void data[0]?.name;
        runs.first += 1;
      });
      createComputed(() => {
        void data[1]?.name;
        runs.second += 1;
      });
      return dispose;
    });
    rows = [
      { id: 1, name: "a" },
      { id: 2, name: "B" },
    ];
    const next = await client.fetch(definition, { force: true });
    expect(next).toBe(data);
    expect(data.map((row) => row.name)).toEqual(["a", "B"]);
    expect(runs).toEqual({ first: 1, second: 2 });
    rows = [{ id: 3, name: "c" }];
    await client.fetch(definition, { force: true });
    expect(data.map((row) => row.id)).toEqual([3]);
    dispose();
  });

  it("refuses a write with another reactivity", () => {
    const { client } = createTestClient();
    client.setData("k", [1]);
    expect(() => client.setData("k", [2], { reactivity: "identity" })).toThrow(
      "Query key s1:k; was reused with incompatible reactivity",
    );
    expect(client.getData("k")).toEqual([1]);
  });

  it("keeps identity values unchanged", async () => {
    const { client } = createTestClient();
    const value = { nested: { x: 1 } };
    await expect(client.fetch({ key: "k", query: () => value, reactivity: "identity" })).resolves.toBe(value);
  });
});
