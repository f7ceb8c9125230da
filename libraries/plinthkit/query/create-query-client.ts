import { QueryClient } from "./query-client";
import { solidQueryRuntime } from "./solid-query-runtime";
import type { QueryClientOptions } from "./query-types";

/** A query client whose fine-grained values live in SolidJS stores. */
export function createQueryClient(options: QueryClientOptions = {}): QueryClient {
  return new QueryClient(options, solidQueryRuntime);
}
