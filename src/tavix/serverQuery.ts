import { createComputed, on, type Accessor } from "solid-js";
import { createQuery, onMounted, type QueryResult } from "@vantrel/plinthkit";
import type { CallDescriptor } from "./callDescriptor";
import { serverQueryKey, serverQueryTags } from "./serverQueryKey";
import { useTavixConnection } from "./connection";
import { errorText, presentRpcError } from "./rpcErrors";

/** [data (null while there is none), refetch(force = true), key (null while disabled)]. */
export type ServerQuery<TResult> = readonly [
  data: Accessor<TResult | null>,
  refetch: (force?: boolean) => Promise<TResult | undefined>,
  key: Accessor<unknown>,
];

const ignore = (): void => undefined;

/** Presents a query's failures once per distinct text; a settled state that is no error forgets it. */
function presentFailures(result: QueryResult<unknown>): void {
  let presented: string | null = null;
  createComputed(
    on([result.status, result.error, result.fetching], ([status, error, fetching]) => {
      if (status === "error") {
        const text = errorText(error);
        if (text === presented) return;
        presented = text;
        presentRpcError(error);
      } else if (!fetching) {
        presented = null;
      }
    }),
  );
}

function createServerQuery<TResult>(
  descriptor: Accessor<CallDescriptor<readonly unknown[], TResult> | null>,
  dropWhileDisabled: boolean,
): readonly [ServerQuery<TResult>, QueryResult<TResult>] {
  const connection = useTavixConnection();
  const result = createQuery<TResult>(
    () => {
      const current = descriptor();
      const client = connection.client();
      const session = connection.sessionSignal();
      if (!current || !client || !session) return null;
      return {
        key: serverQueryKey(connection.generation(), current),
        tags: serverQueryTags(current),
        reactivity: "identity",
        requestSignal: () => session,
        query: ({ signal }) => client.withSignal(signal, () => current.execute()),
      };
    },
    { retainDataOnDisable: !dropWhileDisabled },
  );
  presentFailures(result as QueryResult<unknown>);
  const query: ServerQuery<TResult> = [
    () => (result.hasData() ? (result.data() as TResult) : null),
    (force = true) => (force ? result.refetch() : result.refresh()),
    () => result.key() ?? null,
  ];
  return [query, result];
}

/** A cached server read that refreshes what is invalid each time its view is shown. */
export function useServerQuery<TResult>(
  descriptor: Accessor<CallDescriptor<readonly unknown[], TResult> | null>,
  dropWhileDisabled = false,
): ServerQuery<TResult> {
  const [query, result] = createServerQuery(descriptor, dropWhileDisabled);
  onMounted(() => void result.refresh().catch(ignore));
  return query;
}

/** A cached server read that changes only through invalidation (shared select data). */
export function useCachedServerQuery<TResult>(
  descriptor: Accessor<CallDescriptor<readonly unknown[], TResult> | null>,
  dropWhileDisabled = false,
): ServerQuery<TResult> {
  return createServerQuery(descriptor, dropWhileDisabled)[0];
}
