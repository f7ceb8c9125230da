import { createContext, untrack, useContext, type Accessor, type JSX } from "solid-js";
import { createQuery, type QueryResult } from "../query/create-query";
import type { QueryClient } from "../query/query-client";
import { useQueryClient } from "../query/QueryClientProvider";
import type { QueryKey } from "../query/query-key";
import { readOption, type MaybeAccessor } from "../utils/maybe-accessor";
import { createConnection, type Connection, type ConnectionOptions } from "./create-connection";

export const CONNECTION_CONTEXT_MISSING = "Tavix connection context is not available";
export const NO_CLIENT_MESSAGE = "The connection has no client";

const ENDED = AbortSignal.abort(new Error(NO_CLIENT_MESSAGE));

export type ConnectionProviderProps<TClient> = (
  { connection: Connection<TClient> } | (ConnectionOptions<TClient> & { connection?: undefined })
) & { children?: JSX.Element };

/** A query that lives on the current connection: keyed by its scope and epoch, run with its client. */
export interface TavixQueryOptions<TClient, TData> {
  key: MaybeAccessor<QueryKey | null>;
  query: (client: TClient, signal: AbortSignal, key: QueryKey) => TData | Promise<TData>;
  tags?: readonly string[];
  /** @default true */
  enabled?: MaybeAccessor<boolean>;
  staleTime?: number;
  gcTime?: number;
  release?: (data: TData) => void;
  validFor?: (data: TData) => number;
  active?: boolean | Accessor<boolean>;
  /** Kept only while the cache epoch stays the same. @default false */
  retainPreviousData?: boolean;
  /** @default the provided query client */
  client?: QueryClient;
}

export interface TavixSolid<TClient> {
  readonly ConnectionProvider: (props: ConnectionProviderProps<TClient>) => JSX.Element;
  readonly useTavixConnection: () => Connection<TClient>;
  readonly createTavixQuery: <TData>(options: TavixQueryOptions<TClient, TData>) => QueryResult<TData>;
}

// The last generation each query client has seen of each connection scope.
const seenGenerations = new WeakMap<QueryClient, Map<number, number>>();

/**
 * On a reconnect, marks every entry of the connection's scope invalid without refetching it. Runs
 * before a query subscribes with the new client, so the entry it finds is already invalid.
 */
function noteGeneration(queryClient: QueryClient, connection: Connection<unknown>, generation: number): void {
  let seen = seenGenerations.get(queryClient);
  if (!seen) seenGenerations.set(queryClient, (seen = new Map()));
  if (generation <= (seen.get(connection.scope) ?? 0)) return;
  seen.set(connection.scope, generation);
  if (generation <= 1 || connection.cacheOnReconnect === "preserve") return;
  queryClient.invalidate(
    {
      predicate: ({ key }) => Array.isArray(key) && key[0] === "connection" && key[1] === connection.scope,
    },
    { refetchActive: false },
  );
}

/** One set of connection bindings on a fresh context. */
export function createTavixSolid<TClient>(): TavixSolid<TClient> {
  const Context = createContext<Connection<TClient>>();

  function ConnectionProvider(props: ConnectionProviderProps<TClient>): JSX.Element {
    const connection =
      untrack(() => props.connection) ?? createConnection<TClient>(props as ConnectionOptions<TClient>);
    return <Context.Provider value={connection}>{props.children}</Context.Provider>;
  }

  function useTavixConnection(): Connection<TClient> {
    const connection = useContext(Context);
    if (!connection) throw new Error(CONNECTION_CONTEXT_MISSING);
    return connection;
  }

  function createTavixQuery<TData>(options: TavixQueryOptions<TClient, TData>): QueryResult<TData> {
    const connection = useTavixConnection();
    const queryClient = options.client ?? useQueryClient();
    let shownEpoch: number | undefined;
    let epochChanged = false;
    return createQuery<TData>(
      () => {
        const client = connection.client();
        const signal = connection.sessionSignal();
        const key = readOption(options.key);
        if (
          readOption(options.enabled ?? true) === false ||
          client === null ||
          signal === null ||
          key === null
        ) {
          return null;
        }
        untrack(() =>
          noteGeneration(queryClient, connection as Connection<unknown>, connection.generation()),
        );
        const epoch = connection.cacheEpoch();
        epochChanged = shownEpoch !== undefined && shownEpoch !== epoch;
        shownEpoch = epoch;
        return {
          key: ["connection", connection.scope, epoch, key],
          tags: options.tags,
          staleTime: options.staleTime,
          gcTime: options.gcTime,
          release: options.release,
          validFor: options.validFor,
          reactivity: "identity",
          // The cache keeps an entry's first definition for every later generation of this epoch:
          // the client and the session signal are read when a request starts, never captured.
          requestSignal: () => untrack(connection.sessionSignal) ?? ENDED,
          query: ({ signal: requestSignal }) => {
            const current = untrack(connection.client);
            if (current === null) throw new Error(NO_CLIENT_MESSAGE);
            return options.query(current, requestSignal, key);
          },
        };
      },
      {
        client: queryClient,
        active: options.active,
        get retainPreviousData() {
          return options.retainPreviousData === true && !epochChanged;
        },
      },
    );
  }

  return Object.freeze({ ConnectionProvider, useTavixConnection, createTavixQuery });
}
