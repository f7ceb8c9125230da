import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { QueryClient } from "@vantrel/plinthkit";
import { BROADCAST_TIMEOUT_MS, createInvalidationCoordinator } from "../invalidationCoordinator";
import {
  startInvalidationListener,
  type InvalidationEvent,
  type InvalidationStream,
} from "../invalidationListener";

/** The element at `index`, failing the test when it is missing. */
function nth<T>(list: readonly T[], index: number): T {
  const value = list.at(index);
  if (value === undefined) throw new Error(`no element ${index}`);
  return value;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const settled = async <T>(promise: Promise<T>): Promise<{ value?: T; error?: unknown } | "pending"> => {
  let outcome: { value?: T; error?: unknown } | "pending" = "pending";
  promise.then(
    (value) => (outcome = { value }),
    (error: unknown) => (outcome = { error }),
  );
  await vi.advanceTimersByTimeAsync(0);
  return outcome;
};

/** A refresh that is already over. */
const done = (): Promise<void> => Promise.resolve();

describe("InvalidationCoordinator", () => {
  const user = { id: 7 as number | null };
  const coordinator = () => createInvalidationCoordinator(() => user.id);

  it("refuses no domain and no session", async () => {
    const c = coordinator();
    await expect(c.run([], () => 1)).rejects.toThrow(
      new TypeError("At least one invalidation domain is required"),
    );
    user.id = null;
    await expect(c.run(["articoli"], () => 1)).rejects.toThrow("An authenticated session is required");
    user.id = 7;
  });

  it("resolves after the matching event's invalidation, not before", async () => {
    const c = coordinator();
    c.observe(4n, 7, ["clienti"], done);
    const run = c.run(["articoli", "giacenze"], () => "saved");
    await vi.advanceTimersByTimeAsync(200);
    let refreshed!: () => void;
    const invalidation = new Promise<void>((resolve) => (refreshed = resolve));
    c.observe(5n, 8, ["articoli"], done); // another user
    c.observe(4n, 7, ["articoli"], done); // not later than the start
    c.observe(6n, 7, ["clienti"], done); // another domain
    expect(await settled(run)).toBe("pending");
    const asked: (readonly string[])[] = [];
    c.observe(7n, 7, ["giacenze", "select-data"], (domains) => {
      asked.push(domains);
      return invalidation;
    });
    expect(await settled(run)).toBe("pending");
    refreshed();
    expect(await settled(run)).toEqual({ value: "saved" });
    // The wait is for the domains the mutation named, not the others of the event.
    expect(asked).toEqual([["giacenze"]]);
  });

  it("a sequence 0 matches any wait and leaves no last sequence", async () => {
    const c = coordinator();
    c.observe(9n, 7, ["clienti"], done);
    c.observe(0n, 7, ["clienti"], done);
    const run = c.run(["clienti"], () => 1);
    c.observe(1n, 7, ["clienti"], done);
    expect(await settled(run)).toEqual({ value: 1 });
  });

  it("times out after 15 s even when the action succeeded; a later event changes nothing", async () => {
    const c = coordinator();
    const run = c.run(["clienti"], () => 1);
    await vi.advanceTimersByTimeAsync(BROADCAST_TIMEOUT_MS - 1);
    expect(await settled(run)).toBe("pending");
    await vi.advanceTimersByTimeAsync(1);
    expect(await settled(run)).toMatchObject({
      error: { message: "Timed out waiting for the server cache invalidation broadcast" },
    });
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a failed action fails at once and clears its timer", async () => {
    const c = coordinator();
    const run = c.run(["clienti"], () => Promise.reject(new Error("refused")));
    expect(await settled(run)).toEqual({ error: new Error("refused") });
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([
    [
      "a new generation",
      (c: ReturnType<typeof coordinator>) => c.setGeneration(2),
      "The Tavix connection changed",
    ],
    [
      "disposal",
      (c: ReturnType<typeof coordinator>) => c.dispose(),
      "The invalidation coordinator was disposed",
    ],
  ])("%s aborts pending waits", async (_, end, message) => {
    const c = coordinator();
    const run = c.run(["clienti"], () => 1);
    end(c);
    expect(await settled(run)).toMatchObject({ error: { name: "AbortError", message } });
    expect(vi.getTimerCount()).toBe(0);
  });

  it("forgets the last sequence at a new generation, whose server may count its events afresh", async () => {
    const c = coordinator();
    c.setGeneration(1);
    c.observe(500n, 7, ["clienti"], done);
    c.setGeneration(2);
    const run = c.run(["clienti"], () => 1);
    c.observe(1n, 7, ["clienti"], done);
    expect(await settled(run)).toEqual({ value: 1 });
  });
});

/** A stream the test feeds by hand. */
function fakeStream() {
  const queue: (InvalidationEvent | Error | null)[] = [];
  let wake: (() => void) | null = null;
  const stream = {
    cancelled: false,
    push(item: InvalidationEvent | Error | null) {
      queue.push(item);
      wake?.();
    },
    cancel() {
      stream.cancelled = true;
      stream.push(null);
    },
    events: (async function* () {
      for (;;) {
        while (queue.length === 0) await new Promise<void>((resolve) => (wake = resolve));
        const item = queue.shift();
        if (item === null || item === undefined) return;
        if (item instanceof Error) throw item;
        yield item;
      }
    })(),
  };
  return stream;
}

function listenerRig(refresh: (tags: string[]) => Promise<number> = () => Promise.resolve(1)) {
  const invalidated: string[][] = [];
  const queryClient = {
    invalidateAndWait: vi.fn((filter: { tags: string[] }) => {
      invalidated.push(filter.tags);
      return refresh(filter.tags);
    }),
  } as unknown as QueryClient;
  const coordinator = { observe: vi.fn(), run: vi.fn(), setGeneration: vi.fn(), dispose: vi.fn() };
  const streams: ReturnType<typeof fakeStream>[] = [];
  const open = vi.fn(async (): Promise<InvalidationStream> => {
    const stream = fakeStream();
    streams.push(stream);
    return stream;
  });
  const stop = startInvalidationListener({ open, queryClient, coordinator });
  const event = (sequence: number, ...domains: string[]): InvalidationEvent => ({
    sequence: BigInt(sequence),
    actorUserId: 3,
    domains,
  });
  return { invalidated, coordinator, streams, open, stop, event };
}

describe("invalidation listener", () => {
  it("invalidates the named domains, and everything after a gap, a 0 or an unknown domain", async () => {
    const rig = listenerRig();
    await vi.advanceTimersByTimeAsync(0);
    const stream = nth(rig.streams, 0);
    for (const e of [
      rig.event(5, "user-profile"),
      rig.event(6, "user-profile"),
      rig.event(8, "user-profile"),
      rig.event(0, "user-profile"),
      rig.event(1, "user-profile"),
      rig.event(2, "articoli", "nuovo"),
      rig.event(3),
    ]) {
      stream.push(e);
    }
    await vi.advanceTimersByTimeAsync(0);
    const all = ["vantrel-tavix"];
    const profile = ["settings_user::get_profile"];
    expect(rig.invalidated).toEqual([profile, profile, all, all, profile, all, all]);
    expect(rig.coordinator.observe.mock.calls[5]?.slice(0, 3)).toEqual([2n, 3, ["articoli"]]);
    rig.stop();
    expect(stream.cancelled).toBe(true);
  });

  it("invalidates each tag of an event once, and a domain's refresh waits only for its own tags", async () => {
    const pending = new Map<string, () => void>();
    const rig = listenerRig(
      (tags) => new Promise<number>((resolve) => pending.set(tags[0] ?? "", () => resolve(1))),
    );
    await vi.advanceTimersByTimeAsync(0);
    nth(rig.streams, 0).push(rig.event(4, "machine-configuration", "select-data"));
    await vi.advanceTimersByTimeAsync(0);
    const [machines, selects] = rig.invalidated;
    expect(machines).toContain("machine_configuration::get_catalog");
    // The catalog is in both domains: the second invalidation leaves it out.
    expect(selects).not.toContain("machine_configuration::get_catalog");
    expect(selects).toContain("articoli_select::get_articoli_search");
    const refreshed = rig.coordinator.observe.mock.calls[0]?.[3] as (d: string[]) => Promise<unknown>;
    const ownDomain = refreshed(["machine-configuration"]);
    const both = refreshed(["machine-configuration", "select-data"]);
    pending.get(machines?.[0] ?? "")?.();
    expect(await settled(ownDomain)).not.toBe("pending");
    expect(await settled(both)).toBe("pending");
    pending.get(selects?.[0] ?? "")?.();
    expect(await settled(both)).not.toBe("pending");
    rig.stop();
  });

  it("resubscribes after min(250 × 2^n, 5000) ms, invalidating everything, and resets after an event", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const rig = listenerRig();
    await vi.advanceTimersByTimeAsync(0);
    const delays: number[] = [];
    for (let n = 0; n < 6; n++) {
      const before = rig.open.mock.calls.length;
      nth(rig.streams, -1).push(new Error("lost"));
      const start = Date.now();
      while (rig.open.mock.calls.length === before) await vi.advanceTimersByTimeAsync(50);
      delays.push(Date.now() - start);
    }
    expect(delays).toEqual([250, 500, 1000, 2000, 4000, 5000]);
    expect(log).toHaveBeenCalledWith("Vantrel cache invalidation stream ended", new Error("lost"));
    expect(rig.invalidated.every((tags) => tags[0] === "vantrel-tavix")).toBe(true);

    nth(rig.streams, -1).push(rig.event(1, "clienti"));
    await vi.advanceTimersByTimeAsync(0);
    nth(rig.streams, -1).push(null);
    const before = rig.open.mock.calls.length;
    await vi.advanceTimersByTimeAsync(249);
    expect(rig.open.mock.calls.length).toBe(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(rig.open.mock.calls.length).toBe(before + 1);

    nth(rig.streams, -1).push(null);
    await vi.advanceTimersByTimeAsync(0);
    rig.stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(rig.open.mock.calls.length).toBe(before + 1);
  });
});
