import { createContext, useContext, type JSX } from "solid-js";
import type { QueryClient } from "./query-client";

const QueryClientContext = createContext<QueryClient>();

export interface QueryClientProviderProps {
  client: QueryClient;
  children?: JSX.Element;
}

/** Provides a query client to the tree below. */
export function QueryClientProvider(props: QueryClientProviderProps): JSX.Element {
  return <QueryClientContext.Provider value={props.client}>{props.children}</QueryClientContext.Provider>;
}

/** The nearest provided query client. */
export function useQueryClient(): QueryClient {
  const client = useContext(QueryClientContext);
  if (!client) throw new Error("QueryClientProvider is not available");
  return client;
}
