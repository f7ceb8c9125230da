import { untrack, type Accessor } from "solid-js";
import { useQueryClient, type QueryClient } from "@vantrel/plinthkit";
import { TavixTransportClosedError } from "@vantrel/tavix";
import { useTavixConnection, type TavixConnection } from "../tavix/connection";
import { CONNECTION_UNAVAILABLE_MESSAGE } from "../tavix/errors";
import { presentRequestFailure, presentRpcError } from "../tavix/rpcErrors";
import { scopedOperation, type ScopedOperation } from "../tavix/scopedOperation";

/** What table streams and exports need of the session: connection, cache, scopes and error presentation. */
export interface TableStreamEnvironment {
  readonly connected: Accessor<boolean>;
  readonly generation: Accessor<number>;
  readonly queryClient: QueryClient;
  /** Presents an RPC error once: console, window event, danger notification. */
  presentError(error: unknown): void;
  /** Runs `work` so that the calls it begins end with the current session. */
  invoke<T>(work: () => T): T;
  /** Opens a scope under `signal`; throws "Connessione non disponibile." without a connection. */
  openScope(signal: AbortSignal): ScopedOperation;
  /** Presents remote and transport failures; true when handled. */
  presentRequestFailure(error: unknown, signal: AbortSignal): boolean;
}

/** The table environment of one connection and query cache. */
export function connectionTableEnvironment(
  connection: TavixConnection,
  queryClient: QueryClient,
): TableStreamEnvironment {
  return Object.freeze({
    connected: () => connection.client() !== null && connection.sessionSignal() !== null,
    generation: connection.generation,
    queryClient,
    presentError: presentRpcError,
    invoke: <T>(work: () => T): T => {
      const client = untrack(connection.client);
      const session = untrack(connection.sessionSignal);
      if (!client || !session) throw new TavixTransportClosedError(CONNECTION_UNAVAILABLE_MESSAGE);
      return client.withSignal(session, work);
    },
    openScope: (signal: AbortSignal) => scopedOperation(connection, signal),
    presentRequestFailure,
  });
}

/** The table environment of the surrounding connection and query-cache providers. */
export function useTableStreamEnvironment(): TableStreamEnvironment {
  return connectionTableEnvironment(useTavixConnection(), useQueryClient());
}

/** As `useTableStreamEnvironment`, or undefined outside the providers, where no client can be connected. */
export function findTableStreamEnvironment(): TableStreamEnvironment | undefined {
  try {
    return useTableStreamEnvironment();
  } catch {
    return undefined;
  }
}
