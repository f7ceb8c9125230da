import { untrack, type Accessor } from "solid-js";
import { hashQueryKey } from "@vantrel/plinthkit";
import { findTableStreamEnvironment } from "./table-stream-environment";
import {
  markPrefetched,
  openTableStream,
  tableStreamKey,
  tableStreamTags,
  type TableStreamCall,
} from "./table-stream-registry";

/** Starts a list's stream before the list is shown, once and without tracking; failures are ignored. */
export function prefetchTableStream<T>(
  call: Accessor<TableStreamCall<T> | null>,
  _unused: unknown,
  order: number,
  ...tags: string[]
): void {
  const env = findTableStreamEnvironment();
  untrack(() => {
    const current = call();
    if (!env || !env.connected() || !current) return;
    const key = tableStreamKey(env.generation(), current as TableStreamCall<unknown>, order);
    const snapshot = env.queryClient.getSnapshot(key);
    if (snapshot?.hasData && !snapshot.stale) return;
    markPrefetched(hashQueryKey(key));
    env.queryClient
      .prefetch({
        key,
        tags: tableStreamTags(current as TableStreamCall<unknown>, tags),
        reactivity: "identity",
        query: () => openTableStream(current, order, key, env.invoke),
      })
      .catch(() => undefined);
  });
}
