// @vitest-environment jsdom
import { createSignal, getOwner, runWithOwner } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultNotificationService } from "@vantrel/plinthkit";
import { TavixRemoteError, TavixTransportClosedError } from "@vantrel/tavix";
import {
  callDescriptor,
  serverQueryKey,
  tableStreamDescriptor,
  type EndpointFunction,
} from "../callDescriptor";
import { useConnectedCall, useDirectCall } from "../directCall";
import { errorText, presentRequestFailure, presentRpcError } from "../rpcErrors";
import { scopedOperation, useScopedOperation } from "../scopedOperation";
import { prefetchServerQuery } from "../prefetchServerQuery";
import { useServerQuery } from "../serverQuery";
import { fakeAmbientSignal, settle, withConnection } from "./hookHarness";

const endpoints = vi.hoisted(() => {
  const read = async (id: number): Promise<string> => `row ${id}`;
  const stream = async (options: { order_by: number }, filter: string): Promise<string> =>
    `${options.order_by}:${filter}`;
  return { read: vi.fn(read), stream: vi.fn(stream) };
});

// The real bindings compile every codec; two registered stand-ins are enough here.
vi.mock("../../tavix-api", () => {
  const metadata = new Map<unknown, object>([
    [
      endpoints.read,
      { stableId: "11", module: "m", object: null, name: "read", path: "m::read", kind: "function" },
    ],
    [
      endpoints.stream,
      { stableId: "12", module: "m", object: null, name: "stream", path: "m::stream", kind: "function" },
    ],
  ]);
  return { endpointOf: (fn: unknown) => metadata.get(fn) };
});

const FOREIGN = "The supplied function is not part of the generated Vantrel Tavix interface";
const notifications = defaultNotificationService.attach();

/** A value that has neither a JSON nor a string form. */
function cyclicWithoutPrototype(): object {
  const value = Object.create(null) as Record<string, unknown>;
  value.self = value;
  return value;
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  defaultNotificationService.clear();
  endpoints.read.mockReset();
  endpoints.read.mockImplementation(async (id: number) => `row ${id}`);
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe("descriptors", () => {
  it("name a read by its endpoint and arguments", async () => {
    const descriptor = callDescriptor(endpoints.read, 7);
    expect(Object.isFrozen(descriptor)).toBe(true);
    expect(descriptor.arguments).toEqual([7]);
    expect(descriptor.metadata.path).toBe("m::read");
    await expect(descriptor.execute()).resolves.toBe("row 7");
    expect(serverQueryKey(3, descriptor)).toEqual(["tavix", 3, "11", [7]]);
  });

  it("open a table stream with the options first", async () => {
    const descriptor = tableStreamDescriptor(endpoints.stream, "abc");
    await expect(descriptor.execute({ order_by: 4 })).resolves.toBe("4:abc");
  });

  it.each([
    ["callDescriptor", () => callDescriptor(async () => 1)],
    ["tableStreamDescriptor", () => tableStreamDescriptor((async () => 1) as EndpointFunction)],
  ])("%s refuses a foreign function", (_, make) => {
    expect(make).toThrow(TypeError);
    expect(make).toThrow(FOREIGN);
  });
});

describe("error presentation", () => {
  it.each([
    ["text", "text"],
    [new Error("boom"), "boom"],
    [{ code: 5 }, '{"code":5}'],
    [10n, "10"],
    [new DOMException("aborted", "AbortError"), "aborted"],
    [cyclicWithoutPrototype(), "[object Object]"],
  ])("errorText of %o is %j", (error, text) => {
    expect(errorText(error)).toBe(text);
  });

  it("logs, dispatches the window event and shows a danger toast for 10 s", () => {
    const events: string[] = [];
    const listener = (event: Event): void => void events.push((event as CustomEvent<string>).detail);
    window.addEventListener("vantrel:rpc-error", listener);
    const error = new TavixRemoteError(15, "Handler failed");
    presentRpcError(error);
    window.removeEventListener("vantrel:rpc-error", listener);
    expect(console.error).toHaveBeenCalledWith(error);
    expect(events).toEqual(["Handler failed"]);
    expect(notifications.entries().map((n) => n.options())).toEqual([
      expect.objectContaining({
        text: "Handler failed",
        type: "danger",
        showCloseButton: true,
        closeTimeout: 10_000,
      }),
    ]);
  });

  it("tells handled failures apart", () => {
    const live = new AbortController().signal;
    const aborted = new AbortController();
    aborted.abort();
    expect(presentRequestFailure(aborted.signal.reason, aborted.signal)).toBe(true);
    expect(presentRequestFailure(new TavixRemoteError(15, "late"), aborted.signal)).toBe(false);
    expect(presentRequestFailure(new TavixTransportClosedError(), live)).toBe(true);
    expect(presentRequestFailure(new Error("bug"), live)).toBe(false);
    expect(notifications.entries()).toHaveLength(1);
  });

  it("joins a failing presentation to the call's error", () => {
    vi.mocked(console.error).mockImplementation(() => {
      throw new Error("console gone");
    });
    const error = new TavixRemoteError(15, "Handler failed");
    let thrown: unknown;
    try {
      presentRequestFailure(error, new AbortController().signal);
    } catch (e) {
      thrown = e;
    }
    expect(thrown).toBeInstanceOf(AggregateError);
    expect(thrown).toMatchObject({ message: "Request failure presentation failed", cause: error });
  });
});

describe("scopedOperation", () => {
  it("fails at once without a connection, and follows the session signal", async () => {
    const harness = withConnection(() => null);
    harness.connection.stop();
    expect(() => scopedOperation(harness.connection, new AbortController().signal)).toThrow(
      expect.objectContaining({ name: "TavixTransportClosedError", message: "Connessione non disponibile." }),
    );
    harness.connection.reconnect();
    await settle();
    const scope = scopedOperation(harness.connection, new AbortController().signal);
    expect(scope.invoke(() => 5)).toBe(5);
    harness.drop();
    await settle();
    expect(scope.signal.aborted).toBe(true);
    const caller = new AbortController();
    caller.abort(new Error("left"));
    expect(() => scopedOperation(harness.connection, caller.signal)).toThrow("left");
    harness.dispose();
  });
});

describe("useScopedOperation", () => {
  it("hands over results, swallows presented failures and rethrows the rest", async () => {
    const harness = withConnection(() => useScopedOperation());
    await settle();
    const run = harness.value;
    const results: number[] = [];
    await run(
      new AbortController().signal,
      async () => 4,
      (r) => results.push(r),
    );
    await run(
      new AbortController().signal,
      () => Promise.reject(new TavixRemoteError(15, "Refused")),
      () => undefined,
    );
    await expect(
      run(
        new AbortController().signal,
        () => Promise.reject(new Error("bug")),
        () => undefined,
      ),
    ).rejects.toThrow("bug");
    const user = new AbortController();
    await run(
      user.signal,
      () => {
        user.abort();
        return Promise.reject(user.signal.reason);
      },
      (r) => results.push(r as number),
    );
    expect(results).toEqual([4]);
    expect(notifications.entries().map((n) => n.options().text)).toEqual(["Refused"]);
    harness.dispose();
  });

  // A call adopts the signal it is begun under; the fake endpoint ends like a real request does when
  // that signal aborts.
  const cancellable = (): void => {
    endpoints.read.mockImplementation((id: number) => {
      const adopted = fakeAmbientSignal();
      return new Promise<string>((resolve, reject) => {
        if (!adopted) return resolve(`row ${id} outside any scope`);
        adopted.addEventListener("abort", () => reject(adopted.reason), { once: true });
      });
    });
  };

  it.each([
    ["the caller's signal", (user: AbortController) => user.abort(new Error("left"))],
    ["the end of the connection", (_: AbortController, drop: () => void) => drop()],
  ])("cancels a call made after an await by %s", async (_name, end) => {
    const harness = withConnection(() => useScopedOperation());
    await settle();
    cancellable();
    const user = new AbortController();
    const results: string[] = [];
    let second: Promise<string> | undefined;
    const done = harness.value(
      user.signal,
      async (call) => {
        await new Promise((resolve) => setTimeout(resolve, 0));
        second = call(callDescriptor(endpoints.read, 2));
        return second;
      },
      (r) => results.push(r),
    );
    await settle();
    expect(endpoints.read).toHaveBeenCalledWith(2);
    end(user, harness.drop);
    await done;
    await expect(second).rejects.toBeDefined();
    expect(results).toEqual([]);
    harness.dispose();
  });
});

describe("useServerQuery", () => {
  it("keys by generation and shows one toast per distinct failure text", async () => {
    let fail = true;
    endpoints.read.mockImplementation(async (id: number) => {
      if (fail) throw new TavixRemoteError(15, "No rows");
      return `row ${id}`;
    });
    const harness = withConnection(() => useServerQuery(() => callDescriptor(endpoints.read, 1)));
    await settle();
    const [data, refetch, key] = harness.value;
    expect(key()).toEqual(["tavix", 1, "11", [1]]);
    expect(notifications.entries()).toHaveLength(1);
    await refetch().catch(() => undefined);
    await settle();
    expect(notifications.entries()).toHaveLength(1);
    fail = false;
    await refetch();
    await settle();
    expect(data()).toBe("row 1");
    fail = true;
    await refetch().catch(() => undefined);
    await settle();
    expect(notifications.entries()).toHaveLength(2);
    harness.dispose();
  });

  it.each([
    [false, "row 5"],
    [true, null],
  ])("with drop = %s shows %j while the descriptor is null", async (drop, shown) => {
    let setOn!: (on: boolean) => void;
    const harness = withConnection(() => {
      const [on, set] = createSignal(true);
      setOn = set;
      return useServerQuery(() => (on() ? callDescriptor(endpoints.read, 5) : null), drop);
    });
    await settle();
    const [data, , key] = harness.value;
    expect(data()).toBe("row 5");
    setOn(false);
    expect(key()).toBeNull();
    expect(data()).toBe(shown);
    harness.dispose();
  });
});

describe("prefetchServerQuery", () => {
  /** A harness whose value prefetches `read(id)` inside the providers, when the test says so. */
  const prefetcher = () =>
    withConnection(() => {
      const owner = getOwner();
      return (id: number) =>
        runWithOwner(owner, () => prefetchServerQuery(callDescriptor(endpoints.read, id)));
    });

  it("reads into the cache under the read's own key, and not again while that is fresh", async () => {
    const harness = prefetcher();
    harness.value(4);
    await settle();
    expect(endpoints.read).not.toHaveBeenCalled();
    harness.value(4);
    harness.value(4);
    await settle();
    expect(endpoints.read).toHaveBeenCalledTimes(1);
    const key = serverQueryKey(1, callDescriptor(endpoints.read, 4));
    expect(harness.queryClient.getSnapshot(key)?.data).toBe("row 4");
    harness.dispose();
  });

  it("logs a failure and shows no toast", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    endpoints.read.mockImplementation(async () => {
      throw new TavixRemoteError(15, "Handler");
    });
    const harness = prefetcher();
    await settle();
    harness.value(9);
    await settle();
    expect(warn).toHaveBeenCalledWith("vantrel: prefetch of m::read failed", expect.any(TavixRemoteError));
    expect(notifications.entries()).toHaveLength(0);
    harness.dispose();
  });

  it("does nothing outside the providers", () => {
    expect(() => prefetchServerQuery(callDescriptor(endpoints.read, 1))).not.toThrow();
    expect(endpoints.read).not.toHaveBeenCalled();
  });
});

describe("useDirectCall", () => {
  it("does not call again with unchanged arguments when the connection is replaced", async () => {
    let setReactive!: (next: [number]) => void;
    const harness = withConnection(() => {
      const [list, set] = createSignal<[number]>([1]);
      setReactive = set;
      return useDirectCall(endpoints.read, list);
    });
    await settle();
    expect(harness.value()).toBe("row 1");
    expect(endpoints.read).toHaveBeenCalledTimes(1);
    harness.drop();
    await settle();
    expect(harness.connection.generation()).toBe(2);
    expect(endpoints.read).toHaveBeenCalledTimes(1);
    setReactive([2]);
    expect(harness.value()).toBeNull();
    await settle();
    expect(harness.value()).toBe("row 2");
    expect(endpoints.read).toHaveBeenCalledTimes(2);
    harness.dispose();
  });

  it("gives null and presents the error after a failure; useConnectedCall follows the client", async () => {
    endpoints.read.mockRejectedValueOnce(new TavixRemoteError(15, "Gone"));
    const harness = withConnection(() => ({
      value: useDirectCall(endpoints.read, () => [3] as [number]),
      call: useConnectedCall(endpoints.read),
    }));
    await settle();
    expect(harness.value.value()).toBeNull();
    expect(notifications.entries().map((n) => n.options().text)).toEqual(["Gone"]);
    expect(harness.value.call()).toBe(endpoints.read);
    harness.connection.stop();
    expect(harness.value.call()).toBeNull();
    expect(() => withConnection(() => useConnectedCall(async () => 1))).toThrow(FOREIGN);
    harness.dispose();
  });
});
