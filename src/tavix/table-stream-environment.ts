import { createContext, useContext, type Accessor } from "solid-js";
import type { QueryClient } from "@vantrel/plinthkit";

/** A call scope on the current connection (the session layer's scoped operation). */
export interface TableCallScope {
  readonly signal: AbortSignal;
  invoke<T>(work: () => T): T;
}

/** What table streams and exports need of the session: connection, cache, scopes and error presentation. */
export interface TableStreamEnvironment {
  readonly connected: Accessor<boolean>;
  readonly generation: Accessor<number>;
  readonly queryClient: QueryClient;
  /** Presents an RPC error as a notification. */
  presentError(error: unknown): void;
  /** Opens a scope under `signal`; throws "Connessione non disponibile." without a connection. */
  openScope(signal: AbortSignal): TableCallScope;
  /** Presents remote and transport failures; true when handled. */
  presentRequestFailure(error: unknown, signal: AbortSignal): boolean;
  /** Calls `listener` whenever the surrounding window's kept-alive content is shown again. */
  onShown?(listener: () => void): () => void;
}

export const TableStreamEnvironmentContext = createContext<TableStreamEnvironment>();

export function useTableStreamEnvironment(): TableStreamEnvironment {
  const environment = useContext(TableStreamEnvironmentContext);
  if (!environment) throw new Error("Table streams need a TableStreamEnvironmentContext provider");
  return environment;
}
