import { createComponent, createRoot } from "solid-js";
import {
  createConnection,
  QueryClient,
  QueryClientProvider,
  type ConnectionSession,
} from "@vantrel/plinthkit";
import type { TavixClient } from "@vantrel/tavix";
import { ConnectionProvider, type TavixConnection } from "../connection";

let ambient: AbortSignal | undefined;

/** The signal of the innermost `withSignal` of a fake client, as calls begun now would adopt it. */
export const fakeAmbientSignal = (): AbortSignal | undefined => ambient;

/** A client whose `withSignal` runs the work with its signal as the ambient one, as the real one does. */
export function fakeClient(name: string): TavixClient {
  const withSignal = (signal: AbortSignal, run: () => unknown): unknown => {
    const previous = ambient;
    ambient = signal;
    try {
      return run();
    } finally {
      ambient = previous;
    }
  };
  return { name, withSignal } as unknown as TavixClient;
}

/** Runs `body` as a component under the query-client and connection providers; returns its value. */
export function inProviders<T>(queryClient: QueryClient, connection: TavixConnection, body: () => T): T {
  let value!: T;
  createComponent(QueryClientProvider, {
    client: queryClient,
    get children() {
      return createComponent(ConnectionProvider, {
        connection,
        get children() {
          value = body();
          return null;
        },
      });
    },
  });
  return value;
}

export interface Harness<T> {
  readonly connection: TavixConnection;
  readonly queryClient: QueryClient;
  readonly value: T;
  /** Ends the current session as if the socket dropped. */
  drop(): void;
  dispose(): void;
}

/** Runs `body` inside the query-client and connection providers over fake sessions. */
export function withConnection<T>(body: () => T): Harness<T> {
  const queryClient = new QueryClient();
  let clients = 0;
  let endCurrent: ((reason: unknown) => void) | undefined;
  return createRoot((dispose) => {
    const connection = createConnection<TavixClient>({
      connect: () => {
        let end!: (reason: unknown) => void;
        const closed = new Promise<unknown>((resolve) => (end = resolve));
        endCurrent = end;
        const session: ConnectionSession<TavixClient> = {
          client: fakeClient(`client${++clients}`),
          closed,
          close: () => undefined,
        };
        return Promise.resolve(session);
      },
      retryPolicy: () => 0,
    });
    const value = inProviders(queryClient, connection, body);
    return {
      connection,
      queryClient,
      get value() {
        return value;
      },
      drop: () => endCurrent?.(new Error("dropped")),
      dispose: () => {
        dispose();
        queryClient.dispose();
      },
    };
  });
}

export const settle = async (turns = 20): Promise<void> => {
  for (let i = 0; i < turns; i++) await new Promise((r) => setTimeout(r, 0));
};
