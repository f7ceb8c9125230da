import { createRoot } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { createAction } from "../action";
import { createActionRunner, type ActionOptions, type ActionState } from "../action-runner";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, ko) => {
    resolve = ok;
    reject = ko;
  });
  return { promise, resolve, reject };
}

function runner<T>(options: ActionOptions<T>, publish: (state: ActionState<T>) => void = () => undefined) {
  const states: string[] = [];
  const reported: unknown[] = [];
  const action = createActionRunner(options, {
    publish: (state) => {
      states.push(state.status);
      publish(state);
    },
    reportError: (error) => reported.push(error),
  });
  return { action, states, reported };
}

const flush = () => new Promise((ok) => setTimeout(ok, 0));

describe("action runner", () => {
  it("runs once while pending and returns the same promise", async () => {
    const job = deferred<number>();
    const run = vi.fn(() => job.promise);
    const onSuccess = vi.fn();
    const { action, states } = runner({ run, onSuccess });
    const a = action.invoke();
    expect(action.invoke()).toBe(a);
    job.resolve(7);
    await expect(a).resolves.toBe(7);
    expect(run).toHaveBeenCalledTimes(1);
    expect(onSuccess).toHaveBeenCalledWith(7);
    expect(states).toEqual(["pending", "success"]);
  });

  it("cancel resolves to undefined, goes idle and aborts the signal", async () => {
    let signal: AbortSignal | undefined;
    const { action, states, reported } = runner({
      run: (s) => {
        signal = s;
        return new Promise((_, ko) => s.addEventListener("abort", () => ko(s.reason)));
      },
    });
    const a = action.invoke();
    action.cancel();
    await expect(a).resolves.toBeUndefined();
    await flush();
    expect(signal?.aborted).toBe(true);
    expect(states).toEqual(["pending", "idle"]);
    expect(reported).toEqual([]);
  });

  it("reports a late failure of a cancelled run that is not its abort reason", async () => {
    const job = deferred<number>();
    const { action, reported } = runner({ run: () => job.promise });
    const a = action.invoke();
    action.cancel();
    job.reject(new Error("late"));
    await expect(a).resolves.toBeUndefined();
    await flush();
    expect(reported).toEqual([new Error("late")]);
  });

  it.each([
    ["handled", () => true, undefined],
    ["not handled", () => false, "fail"],
  ])("a failure %s by onError", async (_, onError, rejection) => {
    const { action, states } = runner({ run: () => Promise.reject(new Error("fail")), onError });
    const result = action.invoke();
    if (rejection) await expect(result).rejects.toThrow(rejection);
    else await expect(result).resolves.toBeUndefined();
    expect(states).toEqual(["pending", "error"]);
  });

  it("a synchronous throw counts as a failure", async () => {
    const { action, states } = runner({
      run: () => {
        throw new Error("sync");
      },
    });
    await expect(action.invoke()).rejects.toThrow("sync");
    expect(states).toEqual(["pending", "error"]);
  });

  it("an onSuccess that throws makes the state error without calling onError", async () => {
    const onError = vi.fn();
    let last: ActionState<number> | undefined;
    const { action } = runner<number>(
      {
        run: () => 1,
        onSuccess: () => {
          throw new Error("bad success");
        },
        onError,
      },
      (s) => (last = s),
    );
    await expect(action.invoke()).rejects.toThrow("bad success");
    expect(last).toEqual({ status: "error", error: new Error("bad success") });
    expect(onError).not.toHaveBeenCalled();
  });

  it.each([
    ["error publication", { run: (): number => 1 }, "success", "Action error publication failed"],
    [
      "failure publication",
      { run: (): Promise<number> => Promise.reject(new Error("first")) },
      "error",
      "Action failure publication failed",
    ],
  ] as const)("aggregates the %s", async (_, options, failingStatus, message) => {
    let calls = 0;
    const { action } = runner<number>(options, (s) => {
      if (s.status === failingStatus || (calls > 0 && s.status === "error")) {
        calls++;
        throw new Error(`publish ${calls}`);
      }
    });
    const error: unknown = await action.invoke().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(AggregateError);
    expect((error as AggregateError).message).toBe(message);
    expect((error as AggregateError).errors).toHaveLength(2);
  });

  it("aggregates an onError that throws", async () => {
    const { action } = runner({
      run: () => Promise.reject(new Error("first")),
      onError: () => {
        throw new Error("handler");
      },
    });
    const error = (await action.invoke().catch((e: unknown) => e)) as AggregateError;
    expect(error.message).toBe("Action error handler failed");
    expect(error.errors).toEqual([new Error("first"), new Error("handler")]);
  });

  it("a failing pending publication fails the run without starting it", async () => {
    const run = vi.fn(() => 1);
    const { action } = runner({ run }, (s) => {
      if (s.status === "pending") throw new Error("pending failed");
    });
    await expect(action.invoke()).rejects.toThrow("pending failed");
    expect(run).not.toHaveBeenCalled();
  });

  it("aggregates a cancellation whose state change and abort both fail", () => {
    const { action } = runner(
      {
        run: (s) => {
          s.addEventListener("abort", () => undefined);
          return new Promise(() => undefined);
        },
      },
      (s) => {
        if (s.status === "idle") throw new Error("idle failed");
      },
    );
    void action.invoke();
    const abort = vi.spyOn(AbortController.prototype, "abort").mockImplementation(() => {
      throw new Error("abort failed");
    });
    try {
      const error = (() => {
        try {
          action.cancel();
        } catch (e) {
          return e as AggregateError;
        }
      })();
      expect(error?.message).toBe("Action cancellation failed");
      expect(error?.errors).toEqual([new Error("idle failed"), new Error("abort failed")]);
    } finally {
      abort.mockRestore();
    }
  });

  it.each([
    [true, true],
    [false, false],
  ])("dispose with cancelOnDispose %s aborts: %s", async (cancelOnDispose, aborts) => {
    let signal: AbortSignal | undefined;
    const job = deferred<number>();
    const { action, states } = runner({
      run: (s) => {
        signal = s;
        return job.promise;
      },
      cancelOnDispose,
    });
    const a = action.invoke();
    action.dispose();
    await expect(a).resolves.toBeUndefined();
    expect(signal?.aborted).toBe(aborts);
    expect(states).toEqual(["pending", "idle"]);
    await expect(action.invoke()).resolves.toBeUndefined();
    job.resolve(1);
  });
});

describe("createAction", () => {
  it("exposes the state as a signal and is cancelled with its owner", async () => {
    let signal: AbortSignal | undefined;
    const { action, dispose } = createRoot((d) => ({
      action: createAction({
        run: (s) => {
          signal = s;
          return new Promise<number>(() => undefined);
        },
      }),
      dispose: d,
    }));
    const result = action.invoke();
    expect(action.pending()).toBe(true);
    dispose();
    await expect(result).resolves.toBeUndefined();
    expect(action.state()).toEqual({ status: "idle" });
    expect(signal?.aborted).toBe(true);
  });
});
