import { batch, createComputed, createSignal, onCleanup, untrack, type Accessor } from "solid-js";
import type { QueryClient } from "./query-client";
import type { QueryKey } from "./query-key";
import { useQueryClient } from "./QueryClientProvider";
import type { QueryDefinition, QueryLease, QuerySnapshot, QueryStatus } from "./query-types";

export interface CreateQueryOptions {
  /** @default the provided client */
  client?: QueryClient;
  /** False disables the query. @default true */
  active?: boolean | Accessor<boolean>;
  /** Keep showing the previous key's value until the new key has one. @default false */
  retainPreviousData?: boolean;
  /** Keep the value while there is no definition or the query is inactive. @default false */
  retainDataOnDisable?: boolean;
}

/** A component's reactive view of one query. */
export interface QueryResult<TData> {
  readonly data: Accessor<TData | undefined>;
  readonly hasData: Accessor<boolean>;
  readonly status: Accessor<QueryStatus>;
  readonly fetching: Accessor<boolean>;
  readonly stale: Accessor<boolean>;
  readonly error: Accessor<unknown>;
  readonly updatedAt: Accessor<number | null>;
  /** The key of the current definition. */
  readonly key: Accessor<QueryKey | undefined>;
  /** The key whose value is shown. */
  readonly dataKey: Accessor<QueryKey | undefined>;
  refresh(): Promise<TData | undefined>;
  refetch(): Promise<TData | undefined>;
  invalidate(): number | undefined;
  setData(data: TData): TData | undefined;
}

type Definition<TData> = QueryDefinition<TData, QueryClient>;

const IDLE = { status: "idle", fetching: false, stale: true, error: null, updatedAt: null } as const;

/**
 * Subscribes to the query that `definition` yields and follows it as it changes.
 * @example const articles = createQuery(() => ({ key: ["articles"], query: loadArticles }));
 */
export function createQuery<TData>(
  definition: Accessor<Definition<TData> | undefined | null | false>,
  options: CreateQueryOptions = {},
): QueryResult<TData> {
  const client = options.client ?? useQueryClient();
  const [data, setData] = createSignal<TData | undefined>(undefined);
  const [hasData, setHasData] = createSignal(false);
  const [status, setStatus] = createSignal<QueryStatus>("idle");
  const [fetching, setFetching] = createSignal(false);
  const [stale, setStale] = createSignal(true);
  const [error, setError] = createSignal<unknown>(null);
  const [updatedAt, setUpdatedAt] = createSignal<number | null>(null);
  const [key, setKey] = createSignal<QueryKey | undefined>(undefined);
  const [dataKey, setDataKey] = createSignal<QueryKey | undefined>(undefined);
  let current: Definition<TData> | undefined;
  let shownDefinition: Definition<TData> | undefined;
  let shownData: TData | undefined;
  let shownHasData = false;
  let lease: QueryLease<TData> | undefined;

  const isActive = (): boolean => {
    const active = options.active;
    return typeof active === "function" ? active() : active !== false;
  };

  const setMeta = (meta: Omit<QuerySnapshot<TData>, "data" | "hasData">): void => {
    setStatus(meta.status);
    setFetching(meta.fetching);
    setStale(meta.stale);
    setError(() => meta.error);
    setUpdatedAt(meta.updatedAt);
  };

  /** Shows a value and gives the lease of the one it replaces, to release after the batch. */
  const show = (
    next: Definition<TData> | undefined,
    snapshot: QuerySnapshot<TData> | undefined,
  ): QueryLease<TData> | undefined => {
    const previous = lease;
    lease = snapshot?.hasData && next ? client.acquireData<TData>(next.key) : undefined;
    shownDefinition = next;
    shownHasData = snapshot?.hasData === true;
    shownData = shownHasData ? snapshot?.data : undefined;
    setData(() => shownData);
    setHasData(shownHasData);
    setDataKey(() => (shownHasData ? next?.key : undefined));
    return previous;
  };

  const apply = (next: Definition<TData>, snapshot: QuerySnapshot<TData>, retain: boolean): void => {
    let replaced: QueryLease<TData> | undefined;
    batch(() => {
      setKey(() => next.key as QueryKey);
      const changed =
        shownDefinition !== next || shownHasData !== snapshot.hasData || shownData !== snapshot.data;
      if (changed && !(retain && !snapshot.hasData)) replaced = show(next, snapshot);
      setMeta(snapshot);
    });
    replaced?.release();
  };

  createComputed(() => {
    const next = isActive() ? definition() : undefined;
    untrack(() => {
      current = next || undefined;
      if (!next) {
        let replaced: QueryLease<TData> | undefined;
        batch(() => {
          setKey(undefined);
          setMeta(IDLE);
          if (!options.retainDataOnDisable) replaced = show(undefined, undefined);
        });
        replaced?.release();
        return;
      }
      const retain = options.retainPreviousData === true && shownHasData;
      onCleanup(client.subscribe(next, (snapshot) => apply(next, snapshot, retain)));
    });
  });
  onCleanup(() => {
    lease?.release();
    lease = undefined;
  });

  const withDefinition = <T>(run: (active: Definition<TData>) => T): T | undefined =>
    current ? run(current) : undefined;

  return Object.freeze({
    data,
    hasData,
    status,
    fetching,
    stale,
    error,
    updatedAt,
    key,
    dataKey,
    refresh: () => withDefinition((active) => client.fetch(active)) ?? Promise.resolve(undefined),
    refetch: () =>
      withDefinition((active) => client.fetch(active, { force: true })) ?? Promise.resolve(undefined),
    invalidate: () => withDefinition((active) => client.invalidate({ key: active.key })),
    setData: (value: TData) =>
      withDefinition((active) =>
        client.setData(active.key, value, {
          tags: active.tags,
          staleTime: active.staleTime,
          gcTime: active.gcTime,
          reactivity: active.reactivity,
          validFor: active.validFor,
          release: active.release,
          observeFailure: active.observeFailure,
          expire: active.expire,
        }),
      ),
  });
}
