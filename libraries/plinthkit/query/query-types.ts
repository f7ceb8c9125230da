import type { QueryKey } from "./query-key";

/** How a query's value is stored: unchanged, or in a reactive store that updates row by row. */
export type QueryReactivity =
  "identity" | "fine-grained" | { readonly key: string; readonly merge?: boolean };

export type QueryStatus = "idle" | "pending" | "success" | "error";

export interface QueryFunctionContext<TClient = unknown> {
  readonly key: QueryKey;
  readonly signal: AbortSignal;
  readonly client: TClient;
}

/** Options that decide how a value is held, shared by definitions and `setData`. */
export interface QueryResponseOptions<TData> {
  /** Called once when a fetched value is no longer held by the cache or by any lease. */
  release?: (data: TData) => void;
  /** Starts watching a value; returns the function that stops watching. */
  observeFailure?: (data: TData, onFailure: (error: unknown) => void) => () => void;
  /** Milliseconds for which a value stays valid. @default forever */
  validFor?: (data: TData) => number;
  /** Called once when a value's validity runs out, or at disposal. */
  expire?: (data: TData) => void;
}

/** A query: its key, the function that fetches its value, tags and policies. */
export interface QueryDefinition<TData = unknown, TClient = unknown> extends QueryResponseOptions<TData> {
  key: QueryKey;
  query: (context: QueryFunctionContext<TClient>) => TData | Promise<TData>;
  tags?: readonly string[];
  /** @default the client's */
  staleTime?: number;
  /** @default the client's */
  gcTime?: number;
  /** @default "fine-grained" */
  reactivity?: QueryReactivity;
  /** The abort signal under which every request of this query runs. */
  requestSignal?: () => AbortSignal | undefined | null;
  /** Returning false drops the held value when a fetch fails. */
  retainDataOnError?: (error: unknown) => boolean;
}

export interface QuerySetDataOptions<TData = unknown> extends QueryResponseOptions<TData> {
  reactivity?: QueryReactivity;
  /** Replaces the entry's tags. */
  tags?: readonly string[];
  staleTime?: number;
  gcTime?: number;
}

export interface QuerySnapshot<TData = unknown> {
  readonly data: TData | undefined;
  readonly hasData: boolean;
  readonly status: QueryStatus;
  /** A request is in flight. */
  readonly fetching: boolean;
  readonly stale: boolean;
  readonly error: unknown;
  readonly updatedAt: number | null;
}

export type QueryListener<TData = unknown> = (snapshot: QuerySnapshot<TData>) => void;

export interface QueryPredicateInput {
  readonly key: QueryKey;
  readonly tags: ReadonlySet<string>;
  readonly active: boolean;
  readonly hasData: boolean;
  readonly fetching: boolean;
  readonly stale: boolean;
}

/** Selects entries: one key, or tags (any or all), or every entry; then the predicate. */
export interface QueryFilter {
  key?: QueryKey;
  tags?: readonly string[];
  /** @default "any" */
  tagMode?: "any" | "all";
  predicate?: (entry: QueryPredicateInput) => boolean;
}

export interface QueryInvalidateOptions {
  /** @default true */
  cancelInFlight?: boolean;
  /** @default true */
  refetchActive?: boolean;
}

/** A hold on a value that keeps it from being released. */
export interface QueryLease<TData = unknown> {
  readonly data: TData;
  release(): void;
}

export interface QueryClientOptions {
  /** Age after which a value counts as stale. @default Infinity */
  staleTime?: number;
  /** Grace time of an entry without subscribers. @default 300000 */
  gcTime?: number;
  /** Grace time of an entry without subscribers while its request runs. @default 60000 */
  inactiveRequestTimeout?: number;
  /** Least interval between two focus refetch passes; finite. @default 5000 */
  focusThrottle?: number;
  /** Forces an infinite staleTime and turns both automatic refetches off. @default false */
  invalidationOnly?: boolean;
  /** @default true */
  refetchOnWindowFocus?: boolean;
  /** @default true */
  refetchOnReconnect?: boolean;
  /** Receives errors of `release`, `expire` and stop-watching functions. @default logs them */
  onReleaseError?: (error: unknown) => void;
  /** Wall clock of staleness, grace times and validity. @default Date.now */
  now?: () => number;
  /** Monotonic clock of expiration deadlines. @default performance.now */
  lifetimeNow?: () => number;
  /** Runs the focus and reconnect passes. @default an idle callback, else a zero-delay timeout */
  scheduleBackgroundTask?: (task: () => void) => void;
}
