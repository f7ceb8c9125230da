import { createComputed, createSignal, getOwner, on, onCleanup, untrack, type Accessor } from "solid-js";
import { CLEANUP_FAILED_MESSAGE, ConnectionLoop, type ConnectionSession } from "./connection-loop";
import {
  connectionReducer,
  initialConnectionState,
  type ConnectionAction,
  type ConnectionState,
} from "./connection-state";
import { defaultRetryPolicy, type RetryPolicy } from "./retry-policy";

export type CacheOnReconnect = "invalidate" | "preserve";

/** Options of a connection manager; every field is read reactively (getters work). */
export interface ConnectionOptions<TClient> {
  /** @default true */
  enabled?: boolean;
  /** Compared by identity; a new key restarts the loop and raises the cache epoch. */
  connectionKey?: unknown;
  connect: (signal: AbortSignal) => Promise<ConnectionSession<TClient>>;
  /** @default min(1000 × 2^attempt, 30000) ms */
  retryPolicy?: RetryPolicy;
  onStateChanged?: (state: ConnectionState<TClient>) => void;
  /** @default "invalidate" */
  cacheOnReconnect?: CacheOnReconnect;
}

/** One logical connection kept alive by the manager. */
export interface Connection<TClient> {
  /** Unique to this manager within the interface. */
  readonly scope: number;
  readonly cacheOnReconnect: CacheOnReconnect;
  readonly state: Accessor<ConnectionState<TClient>>;
  readonly cacheEpoch: Accessor<number>;
  readonly sessionSignal: Accessor<AbortSignal | null>;
  readonly client: Accessor<TClient | null>;
  readonly generation: Accessor<number>;
  reconnect(): void;
  stop(): void;
  dispose(): void;
}

let nextScope = 1;

/** Starts a connection manager; inside a component it is disposed with it. */
export function createConnection<TClient>(options: ConnectionOptions<TClient>): Connection<TClient> {
  const [state, setState] = createSignal<ConnectionState<TClient>>(initialConnectionState);
  const [cacheEpoch, setCacheEpoch] = createSignal(0);
  const scope = nextScope++;
  let loop: ConnectionLoop<TClient> | null = null;
  let stopped = false;
  let disposed = false;

  const apply = (action: ConnectionAction<TClient>): ConnectionState<TClient> => {
    const next = connectionReducer(untrack(state), action);
    setState(() => next);
    return next;
  };
  const publish = (action: ConnectionAction<TClient>): void => {
    const next = apply(action);
    untrack(() => options.onStateChanged?.(next));
  };

  const endLoop = (): void => {
    const current = loop;
    loop = null;
    current?.end();
  };

  const startLoop = (): void => {
    endLoop();
    if (disposed) return;
    if (stopped || untrack(() => options.enabled === false)) {
      publish({ type: "idle" });
      return;
    }
    const next = new ConnectionLoop<TClient>({
      connect: (signal) => untrack(() => options.connect(signal)),
      retryPolicy: (failure) => untrack(() => (options.retryPolicy ?? defaultRetryPolicy)(failure)),
      publish: (action) => {
        if (loop === next) publish(action);
      },
      publishQuietly: (action) => {
        if (loop === next) apply(action);
      },
    });
    loop = next;
    next.start();
  };

  const dispose = (): void => {
    if (disposed) return;
    disposed = true;
    endLoop();
    apply({ type: "idle" });
  };

  const connection: Connection<TClient> = Object.freeze({
    scope,
    get cacheOnReconnect(): CacheOnReconnect {
      return options.cacheOnReconnect ?? "invalidate";
    },
    state,
    cacheEpoch,
    sessionSignal: () => {
      const current = state();
      return current.phase === "connected" ? current.signal : null;
    },
    client: () => state().client,
    generation: () => state().generation,
    reconnect: () => {
      stopped = false;
      startLoop();
    },
    stop: () => {
      stopped = true;
      startLoop();
    },
    dispose,
  });

  try {
    createComputed(
      on([() => options.enabled !== false, () => options.connectionKey], (input, previous) => {
        if (previous && previous[1] !== input[1]) setCacheEpoch((epoch) => epoch + 1);
        startLoop();
      }),
    );
    if (getOwner()) onCleanup(dispose);
  } catch (error) {
    try {
      dispose();
    } catch (cleanup) {
      throw new AggregateError([error, cleanup], CLEANUP_FAILED_MESSAGE, { cause: cleanup });
    }
    throw error;
  }
  return connection;
}
