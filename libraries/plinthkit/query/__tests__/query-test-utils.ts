import { vi } from "vitest";
import { QueryClient } from "../query-client";
import { solidQueryRuntime } from "../solid-query-runtime";
import type { QueryClientOptions, QueryDefinition, QuerySnapshot } from "../query-types";

export interface Deferred<T> {
  readonly promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve: (value: T) => void = () => undefined;
  let reject: (error: unknown) => void = () => undefined;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Runs pending microtasks and due zero-delay timers. */
export const flush = async (): Promise<void> => {
  await vi.advanceTimersByTimeAsync(0);
};

export interface TestPage {
  readonly window: EventTarget;
  readonly document: EventTarget & { visibilityState: string };
}

/** A client on fake timers with its own page and a list of the errors it reports. */
export function createTestClient(options: QueryClientOptions = {}) {
  const reported: unknown[] = [];
  const page: TestPage = {
    window: new EventTarget(),
    document: Object.assign(new EventTarget(), { visibilityState: "visible" }),
  };
  const client = new QueryClient(
    {
      lifetimeNow: () => Date.now(),
      scheduleBackgroundTask: (task) => setTimeout(task, 0),
      onReleaseError: (error) => reported.push(error),
      ...options,
    },
    { ...solidQueryRuntime, reportError: (error) => reported.push(error), environment: () => page },
  );
  return { client, reported, page };
}

/** A definition whose query counts its calls and answers from `answer`. */
export function counted<T>(
  key: unknown,
  answer: (call: number, signal: AbortSignal) => T | Promise<T>,
  extra: Partial<QueryDefinition<T>> = {},
) {
  const signals: AbortSignal[] = [];
  const definition: QueryDefinition<T> = {
    key,
    query: ({ signal }) => {
      signals.push(signal);
      return answer(signals.length, signal);
    },
    ...extra,
  };
  return { definition, signals, calls: () => signals.length };
}

/** Collects the snapshots a subscriber receives. */
export function recorder<T>() {
  const snapshots: QuerySnapshot<T>[] = [];
  return {
    snapshots,
    listener: (snapshot: QuerySnapshot<T>) => {
      snapshots.push(snapshot);
    },
    last: (): QuerySnapshot<T> | undefined => snapshots.at(-1),
  };
}
