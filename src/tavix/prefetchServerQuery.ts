import { untrack } from "solid-js";
import { useQueryClient } from "@vantrel/plinthkit";
import type { CallDescriptor } from "./callDescriptor";
import { serverQueryKey, serverQueryTags } from "./serverQueryKey";
import { useTavixConnection } from "./connection";

/**
 * A prefetch only warms the cache: its failure is written to the console and never reaches the window,
 * whose own read reports it to the user if it fails again.
 */
export function logPrefetchFailure(path: string, error: unknown): void {
  console.warn(`vantrel: prefetch of ${path} failed`, error);
}

/**
 * Reads a lookup into the query cache before its window needs it, under the same key and tags as
 * `useServerQuery`, once and without tracking; without a session, or outside the providers, it does nothing.
 */
export function prefetchServerQuery(descriptor: CallDescriptor): void {
  let connection: ReturnType<typeof useTavixConnection>;
  let queryClient: ReturnType<typeof useQueryClient>;
  try {
    connection = useTavixConnection();
    queryClient = useQueryClient();
  } catch {
    return;
  }
  untrack(() => {
    const client = connection.client();
    const session = connection.sessionSignal();
    if (!client || !session) return;
    const key = serverQueryKey(connection.generation(), descriptor);
    const snapshot = queryClient.getSnapshot(key);
    if (snapshot?.hasData && !snapshot.stale) return;
    queryClient
      .prefetch({
        key,
        tags: serverQueryTags(descriptor),
        reactivity: "identity",
        requestSignal: () => session,
        query: ({ signal }) => client.withSignal(signal, () => descriptor.execute()),
      })
      .catch((error: unknown) => logPrefetchFailure(descriptor.metadata.path, error));
  });
}
