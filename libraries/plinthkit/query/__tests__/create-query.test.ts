import { createComponent, createRoot, createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createQuery } from "../create-query";
import { createQueryClient } from "../create-query-client";
import { QueryClientProvider, useQueryClient } from "../QueryClientProvider";
import type { QueryClient } from "../query-client";
import type { QueryDefinition } from "../query-types";
import { deferred, flush } from "./query-test-utils";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function inRoot<T>(build: () => T): [T, () => void] {
  return createRoot((dispose) => [build(), dispose]);
}

describe("QueryClientProvider", () => {
  it("provides its client and refuses use without it", () => {
    const client = createQueryClient();
    let seen: QueryClient | undefined;
    inRoot(() =>
      createComponent(QueryClientProvider, {
        client,
        get children() {
          seen = useQueryClient();
          return undefined;
        },
      }),
    );
    expect(seen).toBe(client);
    const missing = new Error("QueryClientProvider is not available");
    expect(() => inRoot(() => useQueryClient())).toThrow(missing);
    expect(() => inRoot(() => createQuery(() => undefined))).toThrow(missing);
  });
});

describe("createQuery", () => {
  const articles = (id: number, answer?: Promise<string>): QueryDefinition<string> => ({
    key: ["article", id],
    query: () => answer ?? `article ${id}`,
    tags: ["articles"],
  });

  it("follows the definition and its key", async () => {
    const client = createQueryClient();
    const [id, setId] = createSignal(1);
    const [query, dispose] = inRoot(() => createQuery(() => articles(id()), { client }));
    expect([query.status(), query.fetching(), query.key()]).toEqual(["pending", true, ["article", 1]]);
    await flush();
    expect([query.data(), query.hasData(), query.status(), query.stale()]).toEqual([
      "article 1",
      true,
      "success",
      false,
    ]);
    expect(query.dataKey()).toEqual(["article", 1]);
    setId(2);
    expect([query.data(), query.hasData(), query.dataKey()]).toEqual([undefined, false, undefined]);
    await flush();
    expect(query.data()).toBe("article 2");
    dispose();
    expect(client.getSnapshot(["article", 2])).toBeDefined();
  });

  it("keeps the previous key's value until the new one arrives", async () => {
    const client = createQueryClient();
    const [id, setId] = createSignal(1);
    const second = deferred<string>();
    const [query, dispose] = inRoot(() =>
      createQuery(() => articles(id(), id() === 2 ? second.promise : undefined), {
        client,
        retainPreviousData: true,
      }),
    );
    await flush();
    setId(2);
    await flush();
    expect([query.data(), query.dataKey(), query.key(), query.status()]).toEqual([
      "article 1",
      ["article", 1],
      ["article", 2],
      "pending",
    ]);
    second.resolve("second");
    await flush();
    expect([query.data(), query.dataKey()]).toEqual(["second", ["article", 2]]);
    dispose();
  });

  it.each([
    [false, undefined, false],
    [true, "article 1", true],
  ])("when disabled with retainDataOnDisable %s shows %j", async (retain, data, hasData) => {
    const client = createQueryClient();
    const [active, setActive] = createSignal(true);
    const [query, dispose] = inRoot(() =>
      createQuery(() => articles(1), { client, active, retainDataOnDisable: retain }),
    );
    await flush();
    setActive(false);
    expect([query.data(), query.hasData(), query.key(), query.status(), query.stale()]).toEqual([
      data,
      hasData,
      undefined,
      "idle",
      true,
    ]);
    expect(query.invalidate()).toBeUndefined();
    await expect(query.refetch()).resolves.toBeUndefined();
    dispose();
  });

  it("holds a lease on the shown value until its owner is disposed", async () => {
    const client = createQueryClient({ gcTime: 1000 });
    const released: string[] = [];
    let version = 0;
    const definition: QueryDefinition<{ v: number }> = {
      key: "leased",
      query: () => ({ v: (version += 1) }),
      reactivity: "identity",
      release: (data) => released.push(`v${data.v}`),
    };
    const [query, dispose] = inRoot(() => createQuery(() => definition, { client }));
    await flush();
    await query.refetch();
    expect(query.data()).toEqual({ v: 2 });
    expect(released).toEqual(["v1"]);
    client.evict();
    dispose();
    await vi.advanceTimersByTimeAsync(1000);
    expect([client.size, released]).toEqual([0, ["v1", "v2"]]);
  });

  it("writes and invalidates through the current definition", async () => {
    const client = createQueryClient();
    let calls = 0;
    const definition: QueryDefinition<string> = {
      key: "k",
      query: () => `fetched ${(calls += 1)}`,
      tags: ["t"],
    };
    const [query, dispose] = inRoot(() => createQuery(() => definition, { client }));
    await flush();
    expect(query.setData("written")).toBe("written");
    expect(query.data()).toBe("written");
    expect(query.invalidate()).toBe(1);
    await flush();
    expect([query.data(), calls]).toEqual(["fetched 2", 2]);
    await expect(query.refresh()).resolves.toBe("fetched 2");
    expect(client.invalidate({ tags: ["t"] })).toBe(1);
    dispose();
  });
});
