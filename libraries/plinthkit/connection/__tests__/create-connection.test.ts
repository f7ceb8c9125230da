import { createRoot, createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ConnectionSession } from "../connection-loop";
import type { ConnectionFailure, ConnectionState } from "../connection-state";
import { connectionReducer, initialConnectionState } from "../connection-state";
import { createConnection, type ConnectionOptions } from "../create-connection";
import { defaultRetryPolicy } from "../retry-policy";

interface FakeSession extends ConnectionSession<string> {
  end(reason: unknown): void;
  readonly closeCalls: number;
}

function fakeSession(client: string): FakeSession {
  let end!: (reason: unknown) => void;
  const closed = new Promise<unknown>((resolve) => (end = resolve));
  let closeCalls = 0;
  return {
    client,
    closed,
    close: () => void closeCalls++,
    end: (reason) => end(reason),
    get closeCalls() {
      return closeCalls;
    },
  };
}

const flush = async (): Promise<void> => {
  for (let i = 0; i < 50; i++) await Promise.resolve();
};

function start(options: Partial<ConnectionOptions<string>> & Pick<ConnectionOptions<string>, "connect">) {
  const states: ConnectionState<string>[] = [];
  return createRoot((dispose) => {
    // Kept as given so that getters stay reactive.
    if (!("onStateChanged" in options)) {
      Object.assign(options, { onStateChanged: (state: ConnectionState<string>) => states.push(state) });
    }
    const connection = createConnection<string>(options);
    return { connection, states, dispose };
  });
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("connectionReducer", () => {
  it("raises the generation only on connected", () => {
    const signal = new AbortController().signal;
    const connecting = connectionReducer<string>(initialConnectionState, { type: "connecting", attempt: 2 });
    expect(connecting).toEqual({ phase: "connecting", attempt: 2, client: null, generation: 0 });
    const connected = connectionReducer(connecting, { type: "connected", client: "c", signal });
    expect(connected).toMatchObject({ phase: "connected", client: "c", generation: 1 });
    expect(connectionReducer(connected, { type: "idle" })).toEqual({
      phase: "idle",
      client: null,
      generation: 1,
    });
  });

  it.each([
    [0, 1000],
    [1, 2000],
    [4, 16000],
    [5, 30000],
    [40, 30000],
  ])("waits by default after attempt %d for %d ms", (attempt, delay) => {
    expect(defaultRetryPolicy({ kind: "connect", error: null, attempt })).toBe(delay);
  });
});

describe("createConnection", () => {
  it("doubles the wait of failed connects up to 30 s", async () => {
    const connect = vi.fn(() => Promise.reject(new Error("down")));
    const { states, dispose } = start({ connect });
    const waits: number[] = [];
    for (let i = 0; i < 7; i++) {
      await flush();
      const last = states.at(-1);
      expect(last?.phase).toBe("retrying");
      if (last?.phase === "retrying") {
        expect(last.failure).toMatchObject({ kind: "connect", attempt: i });
        waits.push(last.delayMs);
        await vi.advanceTimersByTimeAsync(last.delayMs);
      }
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    expect(connect).toHaveBeenCalledTimes(8);
    dispose();
  });

  it("retries a dropped connection from attempt 0 after aborting its signal", async () => {
    const sessions = [fakeSession("a"), fakeSession("b")];
    const first = sessions[0] as FakeSession;
    let firstSignal: AbortSignal | null = null;
    let signalAbortedWhenAsked: boolean | undefined;
    const { connection, states, dispose } = start({
      connect: () => Promise.resolve(sessions.shift() as FakeSession),
      retryPolicy: (failure) => {
        signalAbortedWhenAsked = first.closeCalls === 1 && firstSignal?.aborted;
        return defaultRetryPolicy(failure);
      },
    });
    await flush();
    expect(connection.state()).toMatchObject({ phase: "connected", client: "a", generation: 1 });
    firstSignal = connection.sessionSignal();
    first.end("socket gone");
    await flush();
    expect(signalAbortedWhenAsked).toBe(true);
    expect(states.at(-1)).toMatchObject({
      phase: "retrying",
      delayMs: 1000,
      failure: { kind: "disconnect", error: "socket gone", attempt: 0 },
    });
    await vi.advanceTimersByTimeAsync(1000);
    expect(states.map((s) => s.phase)).toEqual([
      "connecting",
      "connected",
      "retrying",
      "connecting",
      "connected",
    ]);
    expect(states[3]).toMatchObject({ attempt: 0 });
    expect(connection.state()).toMatchObject({ client: "b", generation: 2 });
    dispose();
  });

  it.each([-1, Infinity, Number.NaN, "5"])(
    "stops with a policy failure when the policy returns %s",
    async (delay) => {
      const { connection, dispose } = start({
        connect: () => Promise.reject(new Error("down")),
        retryPolicy: () => delay as number,
      });
      await flush();
      const state = connection.state();
      expect(state.phase).toBe("stopped");
      if (state.phase === "stopped") {
        expect(state.failure.kind).toBe("policy");
        expect(state.failure.error).toBeInstanceOf(RangeError);
        expect((state.failure.error as Error).message).toBe(
          "Connection retry policy returned an invalid delay",
        );
      }
      dispose();
    },
  );

  it("stops when the policy returns null, and when the observer throws", async () => {
    const refused = start({ connect: () => Promise.reject(new Error("no")), retryPolicy: () => null });
    await flush();
    expect(refused.connection.state()).toMatchObject({
      phase: "stopped",
      failure: { kind: "connect", attempt: 0 },
    });
    refused.dispose();

    const session = fakeSession("a");
    const observed = start({
      connect: () => Promise.resolve(session),
      onStateChanged: (state) => {
        if (state.phase === "connected") throw new Error("observer broke");
      },
    });
    await flush();
    const state = observed.connection.state() as ConnectionState<string> & { failure?: ConnectionFailure };
    expect(state).toMatchObject({ phase: "stopped", failure: { kind: "observer" } });
    expect(session.closeCalls).toBe(1);
    observed.dispose();
  });

  it("restarts on a new key: closes, raises the epoch, keeps counting generations", async () => {
    const [key, setKey] = createSignal(1);
    const made: FakeSession[] = [];
    const { connection, states, dispose } = start({
      get connectionKey() {
        return key();
      },
      connect: () => {
        const session = fakeSession(`s${made.length}`);
        made.push(session);
        return Promise.resolve(session);
      },
    });
    await flush();
    expect(connection.cacheEpoch()).toBe(0);
    const signal = connection.sessionSignal();
    setKey(2);
    expect(signal?.aborted).toBe(true);
    expect(made[0]?.closeCalls).toBe(1);
    expect(connection.cacheEpoch()).toBe(1);
    await flush();
    expect(connection.state()).toMatchObject({ phase: "connected", client: "s1", generation: 2 });
    expect(
      states.filter((s) => s.phase === "connecting").map((s) => s.phase === "connecting" && s.attempt),
    ).toEqual([0, 0]);
    dispose();
  });

  it("closes the late result of an aborted attempt, stays idle after stop until reconnect", async () => {
    let resolve!: (session: FakeSession) => void;
    const late = fakeSession("late");
    const { connection, states, dispose } = start({
      connect: () => new Promise<FakeSession>((r) => (resolve = r)),
    });
    connection.stop();
    expect(connection.state().phase).toBe("idle");
    resolve(late);
    await flush();
    expect(late.closeCalls).toBe(1);
    expect(connection.state().phase).toBe("idle");
    connection.reconnect();
    expect(states.at(-1)?.phase).toBe("connecting");
    dispose();
    expect(connection.state().phase).toBe("idle");
  });

  it("publishes idle while disabled", async () => {
    const [enabled, setEnabled] = createSignal(false);
    const connect = vi.fn(() => Promise.resolve(fakeSession("a")));
    const { connection, dispose } = start({
      get enabled() {
        return enabled();
      },
      connect,
    });
    expect(connection.state().phase).toBe("idle");
    expect(connect).not.toHaveBeenCalled();
    setEnabled(true);
    await flush();
    expect(connection.client()).toBe("a");
    setEnabled(false);
    expect(connection.state()).toMatchObject({ phase: "idle", generation: 1 });
    dispose();
  });
});

describe("failures that leave the loop", () => {
  it("stops with a close failure when closing a dropped session throws", async () => {
    vi.useFakeTimers();
    const session = fakeSession("a");
    const broken = {
      ...session,
      close: () => {
        throw new Error("close broke");
      },
    };
    const { connection, dispose } = start({ connect: () => Promise.resolve(broken) });
    await flush();
    session.end("gone");
    await flush();
    const state = connection.state();
    expect(state).toMatchObject({ phase: "stopped", failure: { kind: "close" } });
    if (state.phase === "stopped") expect((state.failure.error as Error).message).toBe("close broke");
    dispose();
  });

  it("joins a failing close to the observer's failure", async () => {
    const broken = {
      ...fakeSession("a"),
      close: () => {
        throw new Error("close broke");
      },
    };
    const { connection, dispose } = start({
      connect: () => Promise.resolve(broken),
      onStateChanged: (state) => {
        if (state.phase === "connected") throw new Error("observer broke");
      },
    });
    await flush();
    const state = connection.state();
    expect(state).toMatchObject({ phase: "stopped", failure: { kind: "observer" } });
    if (state.phase === "stopped") {
      expect(state.failure.error).toBeInstanceOf(AggregateError);
      expect((state.failure.error as AggregateError).message).toBe("Connection operation and cleanup failed");
    }
    dispose();
  });
});
