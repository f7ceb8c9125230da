import { throwCollected } from "./collect-errors";

export type ActionState<T> =
  | { status: "idle" }
  | { status: "pending" }
  | { status: "success"; value: T }
  | { status: "error"; error: unknown };

export interface ActionOptions<T> {
  run(signal: AbortSignal): T | PromiseLike<T>;
  onSuccess?(value: T): void;
  /** Returning true marks the error handled: the invocation then resolves to undefined. */
  onError?(error: unknown): unknown;
  /** @default true */
  cancelOnDispose?: boolean;
}

export interface ActionRunnerPlatform<T> {
  /** Makes a new state visible; it may throw when a reader of the state fails. */
  publish(state: ActionState<T>): void;
  /** Runs user code outside any reactive tracking. @default a plain call */
  untracked?<R>(fn: () => R): R;
  /** Reports an error that no caller can observe any more. @default the platform's reportError */
  reportError?(error: unknown): void;
}

export interface ActionRunner<T> {
  invoke(): Promise<T | undefined>;
  cancel(): void;
  dispose(): void;
}

interface Run<T> {
  readonly controller: AbortController;
  readonly promise: Promise<T | undefined>;
  readonly resolve: (value: T | undefined) => void;
  readonly reject: (error: unknown) => void;
  publishing: boolean;
}

const defaultReport = (error: unknown): void => {
  if (typeof globalThis.reportError === "function") globalThis.reportError(error);
  else
    setTimeout(() => {
      throw error;
    });
};

/** Runs one asynchronous job at a time and publishes its state; the framework-free part of `createAction`. */
export function createActionRunner<T>(
  options: ActionOptions<T>,
  platform: ActionRunnerPlatform<T>,
): ActionRunner<T> {
  const untracked = platform.untracked ?? (<R>(fn: () => R): R => fn());
  const report = platform.reportError ?? defaultReport;
  let current: Run<T> | undefined;
  let disposed = false;

  const publishFor = (run: Run<T>, state: ActionState<T>): void => {
    run.publishing = true;
    try {
      platform.publish(state);
    } finally {
      run.publishing = false;
    }
  };
  const finish = (run: Run<T>): void => {
    if (current === run) current = undefined;
  };

  const succeed = (run: Run<T>, value: T): void => {
    if (current !== run) return run.resolve(undefined);
    try {
      untracked(() => options.onSuccess?.(value));
      publishFor(run, { status: "success", value });
    } catch (error) {
      try {
        publishFor(run, { status: "error", error });
      } catch (second) {
        finish(run);
        return run.reject(new AggregateError([error, second], "Action error publication failed"));
      }
      finish(run);
      return run.reject(error);
    }
    finish(run);
    run.resolve(value);
  };

  const fail = (run: Run<T>, error: unknown): void => {
    if (current !== run) {
      const signal = run.controller.signal;
      if (!(signal.aborted && signal.reason === error)) queueMicrotask(() => report(error));
      return;
    }
    try {
      publishFor(run, { status: "error", error });
    } catch (second) {
      finish(run);
      return run.reject(new AggregateError([error, second], "Action failure publication failed"));
    }
    finish(run);
    if (disposed) return run.reject(error);
    let handled: unknown;
    try {
      handled = untracked(() => options.onError?.(error));
    } catch (second) {
      return run.reject(new AggregateError([error, second], "Action error handler failed"));
    }
    if (handled === true) run.resolve(undefined);
    else run.reject(error);
  };

  const invoke = (): Promise<T | undefined> => {
    if (disposed) return Promise.resolve(undefined);
    if (current) return current.promise;
    let resolve!: (value: T | undefined) => void;
    let reject!: (error: unknown) => void;
    const promise = new Promise<T | undefined>((ok, ko) => {
      resolve = ok;
      reject = ko;
    });
    const run: Run<T> = { controller: new AbortController(), promise, resolve, reject, publishing: false };
    current = run;
    try {
      publishFor(run, { status: "pending" });
    } catch (error) {
      run.controller.abort();
      fail(run, error);
      return promise;
    }
    if (current !== run) {
      run.resolve(undefined);
      return promise;
    }
    let result: T | PromiseLike<T>;
    try {
      result = untracked(() => options.run(run.controller.signal));
    } catch (error) {
      fail(run, error);
      return promise;
    }
    Promise.resolve(result).then(
      (value) => succeed(run, value),
      (error: unknown) => fail(run, error),
    );
    return promise;
  };

  // Forgets the current run: its promise resolves to undefined unless its own publication is under way.
  const forget = (abort: boolean, publishIdle: boolean): void => {
    const run = current;
    current = undefined;
    if (run && !run.publishing) run.resolve(undefined);
    const errors: unknown[] = [];
    if (publishIdle) {
      try {
        platform.publish({ status: "idle" });
      } catch (error) {
        errors.push(error);
      }
    }
    if (abort) {
      try {
        run?.controller.abort();
      } catch (error) {
        errors.push(error);
      }
    }
    throwCollected(errors, "Action cancellation failed");
  };

  const cancel = (): void => forget(true, !disposed);

  const dispose = (): void => {
    if (disposed) return;
    disposed = true;
    forget(options.cancelOnDispose ?? true, true);
  };

  return Object.freeze({ invoke, cancel, dispose });
}
