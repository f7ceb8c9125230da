/** A reactive holder of one fine-grained value. */
export interface QueryStore {
  /** What readers see (a reactive proxy in a reactive runtime). */
  readonly data: unknown;
  /** The plain value underneath, for comparisons. */
  readonly raw: unknown;
  /** Reconciles the whole value, matching rows by `rowKey` (by position when null). */
  replace(value: object, rowKey: string | null, merge: boolean): void;
  /** Reconciles only the rows at `indexes` of an array value. */
  replaceRows(value: readonly unknown[], indexes: readonly number[]): void;
}

/** The page the client listens to for focus, visibility and connectivity. */
export interface QueryEnvironment {
  readonly window: EventTarget;
  readonly document?: EventTarget & { readonly visibilityState: string };
}

/** What the cache needs from its surroundings: reactivity, error reporting and the page. */
export interface QueryRuntime {
  batch<T>(work: () => T): T;
  createStore(value: object): QueryStore;
  /** Reports an error that must not break the caller. */
  reportError(error: unknown): void;
  environment(): QueryEnvironment | undefined;
}

function plainStore(initial: object): QueryStore {
  let value: unknown = initial;
  return {
    get data() {
      return value;
    },
    get raw() {
      return value;
    },
    replace(next) {
      value = next;
    },
    replaceRows(next) {
      value = next;
    },
  };
}

/** Rethrows from a microtask, so that the error reaches the page's error handlers. */
export function rethrowLater(error: unknown): void {
  queueMicrotask(() => {
    throw error;
  });
}

/** The page of the platform, when there is one. */
export function platformEnvironment(): QueryEnvironment | undefined {
  const scope = globalThis as { window?: EventTarget; document?: QueryEnvironment["document"] };
  return scope.window ? { window: scope.window, document: scope.document } : undefined;
}

/** A runtime without reactivity: values are stored as they are. */
export const plainQueryRuntime: QueryRuntime = Object.freeze({
  batch: <T>(work: () => T): T => work(),
  createStore: plainStore,
  reportError: rethrowLater,
  environment: platformEnvironment,
});

/** The error of a request or value that the cache no longer wants. */
export function supersededError(): Error {
  const message = "The query was superseded";
  if (typeof DOMException === "function") return new DOMException(message, "AbortError");
  return Object.assign(new Error(message), { name: "AbortError" });
}
