import type { ConnectionAction, ConnectionFailure, ConnectionFailureKind } from "./connection-state";
import { checkRetryDelay } from "./retry-policy";

export const CLEANUP_FAILED_MESSAGE = "Connection operation and cleanup failed";

/** What `connect` resolves to: one established connection. */
export interface ConnectionSession<TClient> {
  readonly client: TClient;
  /** Resolves (never rejects) with why the connection ended. */
  readonly closed: Promise<unknown>;
  close(): void;
}

export interface ConnectionLoopHooks<TClient> {
  connect(signal: AbortSignal): Promise<ConnectionSession<TClient>>;
  retryPolicy(failure: ConnectionFailure): unknown;
  /** Applies a state and runs the observer; throws what the observer throws. */
  publish(action: ConnectionAction<TClient>): void;
  /** Applies a state without telling the observer (the final state after the observer failed). */
  publishQuietly(action: ConnectionAction<TClient>): void;
}

class StepFailure {
  constructor(
    readonly kind: ConnectionFailureKind,
    readonly error: unknown,
  ) {}
}

const raiseLater = (error: unknown): void => {
  queueMicrotask(() => {
    throw error;
  });
};

/** Resolves after `ms`, or at once when the signal aborts. */
function wait(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal.aborted) return resolve();
    const done = (): void => {
      clearTimeout(timer);
      signal.removeEventListener("abort", done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    signal.addEventListener("abort", done, { once: true });
  });
}

function untilAborted(signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal.aborted) resolve();
    else signal.addEventListener("abort", () => resolve(), { once: true });
  });
}

/**
 * One run of the connection loop: connect, publish, wait for the close, ask the policy, repeat.
 * `end` stops it at once and closes whatever it holds.
 */
export class ConnectionLoop<TClient> {
  readonly #hooks: ConnectionLoopHooks<TClient>;
  readonly #controller = new AbortController();
  #session: ConnectionSession<TClient> | null = null;
  #sessionController: AbortController | null = null;
  #attempt = 0;

  constructor(hooks: ConnectionLoopHooks<TClient>) {
    this.#hooks = hooks;
  }

  get signal(): AbortSignal {
    return this.#controller.signal;
  }

  start(): void {
    void this.#run();
  }

  /** Aborts the loop, the session signal and closes the session; a close failure is raised later. */
  end(): void {
    this.#controller.abort();
    try {
      this.#closeSession();
    } catch (error) {
      raiseLater(error);
    }
  }

  #closeSession(): void {
    const session = this.#session;
    this.#session = null;
    this.#sessionController?.abort();
    this.#sessionController = null;
    session?.close();
  }

  #publish(action: ConnectionAction<TClient>): void {
    if (this.signal.aborted) return;
    try {
      this.#hooks.publish(action);
    } catch (error) {
      throw new StepFailure("observer", error);
    }
  }

  #delayFor(failure: ConnectionFailure): number | null {
    try {
      return checkRetryDelay(this.#hooks.retryPolicy(failure));
    } catch (error) {
      throw new StepFailure("policy", error);
    }
  }

  /** Publishes the wait for a delay and resolves true to go on, or publishes the stop and resolves false. */
  async #retryOrStop(failure: ConnectionFailure): Promise<boolean> {
    const delayMs = this.#delayFor(failure);
    if (delayMs === null) {
      this.#publish({ type: "stopped", failure });
      return false;
    }
    this.#publish({ type: "retrying", failure, delayMs });
    await wait(delayMs, this.signal);
    return !this.signal.aborted;
  }

  async #run(): Promise<void> {
    const signal = this.signal;
    try {
      for (;;) {
        this.#publish({ type: "connecting", attempt: this.#attempt });
        let session: ConnectionSession<TClient>;
        try {
          session = await this.#hooks.connect(signal);
        } catch (error) {
          if (signal.aborted) return;
          if (!(await this.#retryOrStop({ kind: "connect", error, attempt: this.#attempt }))) return;
          this.#attempt += 1;
          continue;
        }
        this.#session = session;
        if (signal.aborted) {
          this.#closeOwnSession();
          return;
        }
        this.#sessionController = new AbortController();
        this.#publish({ type: "connected", client: session.client, signal: this.#sessionController.signal });
        let closedWith: unknown;
        await Promise.race([
          session.closed.then((value) => {
            closedWith = value;
          }),
          untilAborted(signal),
        ]);
        if (signal.aborted) return;
        this.#closeOwnSession();
        this.#attempt = 0;
        if (!(await this.#retryOrStop({ kind: "disconnect", error: closedWith, attempt: 0 }))) return;
      }
    } catch (thrown) {
      this.#escape(thrown);
    }
  }

  #closeOwnSession(): void {
    try {
      this.#closeSession();
    } catch (error) {
      throw new StepFailure("close", error);
    }
  }

  /** A failure that leaves the loop: close what is held, stop, abort the loop. */
  #escape(thrown: unknown): void {
    const { kind, error: cause } =
      thrown instanceof StepFailure ? thrown : new StepFailure("connect", thrown);
    let error = cause;
    try {
      this.#closeSession();
    } catch (cleanup) {
      error = new AggregateError([cause, cleanup], CLEANUP_FAILED_MESSAGE);
    }
    if (this.signal.aborted) {
      if (error !== this.signal.reason) raiseLater(error);
      return;
    }
    const stopped = { type: "stopped", failure: { kind, error, attempt: this.#attempt } } as const;
    // An observer that already failed is not asked again; any other is told of the stop.
    if (kind === "observer") this.#hooks.publishQuietly(stopped);
    else {
      try {
        this.#hooks.publish(stopped);
      } catch (observerError) {
        this.#hooks.publishQuietly(stopped);
        raiseLater(observerError);
      }
    }
    this.#controller.abort();
  }
}
