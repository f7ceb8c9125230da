import { createContext, useContext, type Accessor } from "solid-js";
import type { QueryClient } from "@vantrel/plinthkit";

/** What table streams need of the session: the connected client, its generation, the cache, error presentation. */
export interface TableStreamEnvironment {
  readonly connected: Accessor<boolean>;
  readonly generation: Accessor<number>;
  readonly queryClient: QueryClient;
  presentError(error: unknown): void;
  /** Calls `listener` whenever the surrounding window's kept-alive content is shown again. */
  onShown?(listener: () => void): () => void;
}

export const TableStreamEnvironmentContext = createContext<TableStreamEnvironment>();

export function useTableStreamEnvironment(): TableStreamEnvironment {
  const environment = useContext(TableStreamEnvironmentContext);
  if (!environment) throw new Error("Table streams need a TableStreamEnvironmentContext provider");
  return environment;
}
