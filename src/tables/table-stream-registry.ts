import { hashQueryKey, type QueryKey } from "@vantrel/plinthkit";
import { abortError, TableStreamReader, type OpenedTableStream } from "./table-stream-reader";

/** What the table hooks need of a table stream's call descriptor. */
export interface TableStreamCall<T> {
  readonly arguments: readonly unknown[];
  readonly metadata: { readonly stableId: string; readonly path: string };
  execute(options: { readonly order_by: number }): Promise<OpenedTableStream<T>>;
}

const SERVER_QUERY_TAG = "vantrel-tavix";

// Module-wide: how many mounted views show each table key, and which keys are being prefetched.
const viewers = new Map<string, number>();
const prefetching = new Set<string>();

export function tableStreamKey(generation: number, call: TableStreamCall<unknown>, order: number): QueryKey {
  return ["tavix-table-stream", generation, call.metadata.stableId, call.arguments, order];
}

export function tableStreamTags(call: TableStreamCall<unknown>, extra: readonly string[]): readonly string[] {
  return [SERVER_QUERY_TAG, call.metadata.path, ...extra];
}

export function registerView(keyText: string): () => void {
  viewers.set(keyText, (viewers.get(keyText) ?? 0) + 1);
  let registered = true;
  return () => {
    if (!registered) return;
    registered = false;
    const left = (viewers.get(keyText) ?? 1) - 1;
    if (left > 0) viewers.set(keyText, left);
    else viewers.delete(keyText);
  };
}

export function markPrefetched(keyText: string): void {
  prefetching.add(keyText);
}

export function isViewed(keyText: string): boolean {
  return (viewers.get(keyText) ?? 0) > 0;
}

/** Runs the opening call, under the session's signal in the application. */
export type StreamInvoker = <R>(work: () => R) => R;

/** The query of a table stream entry: opens the stream and builds its reader. */
export async function openTableStream<T>(
  call: TableStreamCall<T>,
  order: number,
  key: QueryKey,
  invoke: StreamInvoker = (work) => work(),
): Promise<TableStreamReader<T>> {
  const keyText = hashQueryKey(key);
  let opened: OpenedTableStream<T>;
  try {
    opened = await invoke(() => call.execute({ order_by: order }));
  } catch (error) {
    // A failed opening ends its prefetch too, or a later opening would be read for nobody.
    prefetching.delete(keyText);
    throw error;
  }
  if (!isViewed(keyText) && !prefetching.has(keyText)) {
    opened.stream.cancel().catch(() => undefined);
    throw abortError("The table stream was abandoned before its initial response");
  }
  let reader: TableStreamReader<T>;
  try {
    reader = new TableStreamReader(opened, call.metadata.path);
  } catch (error) {
    prefetching.delete(keyText);
    await opened.stream.cancel().catch(() => undefined);
    throw error;
  }
  // Only a prefetch wants it: read on so that the list shows at once when opened.
  if (!isViewed(keyText)) reader.start();
  void reader.completion.then(
    () => prefetching.delete(keyText),
    () => prefetching.delete(keyText),
  );
  return reader;
}
