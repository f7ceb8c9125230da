import { batch, createEffect, createSignal, on, onCleanup, untrack, type Accessor } from "solid-js";
import {
  hashQueryKey,
  onMounted,
  type QueryKey,
  type QuerySnapshot,
  type VirtualTableSource,
} from "@vantrel/plinthkit";
import type { RowList } from "./table-page-views";
import { createTotals, type TableTotals } from "./table-totals";
import {
  openTableStream,
  registerView,
  tableStreamKey,
  tableStreamTags,
  type TableStreamCall,
} from "./table-stream-registry";
import { useTableStreamEnvironment, type TableStreamEnvironment } from "./table-stream-environment";
import type { TableStreamReader } from "./table-stream-reader";

export type RowAppender<T> = <R>(mapper: (row: T) => R) => Accessor<readonly R[]>;

export type TableStream<T> = readonly [
  source: Accessor<VirtualTableSource<T> | null>,
  createTotal: TableTotals<T>,
  refetch: (force?: boolean) => void,
  rowAppender: RowAppender<T>,
];

function afterTwoFrames(work: () => void): () => void {
  if (typeof document !== "undefined" && document.hidden) {
    work();
    return () => undefined;
  }
  let second = 0;
  const first = requestAnimationFrame(() => (second = requestAnimationFrame(work)));
  return () => {
    cancelAnimationFrame(first);
    cancelAnimationFrame(second);
  };
}

/** Rows of a server table stream as a virtual table source, with running totals and row appenders. */
export function useTableStream<T>(
  call: Accessor<TableStreamCall<T> | null>,
  order: Accessor<number>,
  ...tags: string[]
): TableStream<T> {
  const stream = createTableStream(useTableStreamEnvironment(), call, order, tags);
  // Inside a kept-alive window, showing it again fetches what was invalidated meanwhile.
  onMounted(() => stream[2](false));
  return stream;
}

const isAbort = (error: unknown): boolean => error instanceof DOMException && error.name === "AbortError";

export function createTableStream<T>(
  env: Pick<TableStreamEnvironment, "connected" | "generation" | "queryClient" | "presentError"> &
    Partial<Pick<TableStreamEnvironment, "invoke">>,
  call: Accessor<TableStreamCall<T> | null>,
  order: Accessor<number>,
  tags: readonly string[],
): TableStream<T> {
  const [source, setSource] = createSignal<VirtualTableSource<T> | null>(null);
  const totals = createTotals<T>();
  const appenders = new Set<{ reset(): void; append(rows: RowList<T>): void }>();
  let key: QueryKey | undefined;

  const resetDerived = (): void =>
    batch(() => {
      totals.reset();
      for (const appender of appenders) appender.reset();
    });

  createEffect(
    on([env.connected, env.generation, call, order], ([connected, generation, current, orderCode]) => {
      if (!connected || !current) {
        key = undefined;
        setSource(null);
        resetDerived();
        return;
      }
      const entryKey = tableStreamKey(generation, current as TableStreamCall<unknown>, orderCode);
      key = entryKey;
      const keyText = hashQueryKey(entryKey);
      const unregister = registerView(keyText);
      const presented = new Set<string>();
      const present = (error: unknown): void => {
        const text = error instanceof Error ? error.message : String(error);
        if (presented.has(text)) return;
        presented.add(text);
        env.presentError(error);
      };
      let shown: TableStreamReader<T> | undefined;
      let release: (() => boolean) | undefined;
      let unsubscribeRows: (() => void) | undefined;
      let cancelFrames: (() => void) | undefined;

      const show = (reader: TableStreamReader<T>): void => {
        if (reader === shown) return;
        unsubscribeRows?.();
        unsubscribeRows = undefined;
        cancelFrames?.();
        release?.();
        shown = reader;
        release = reader.acquire();
        batch(() => {
          setSource(
            Object.freeze({
              initialPage: Object.freeze({ count: reader.total, rows: reader.initialRows }),
              pageSize: reader.pageSize,
              loadPage: (index: number, signal: AbortSignal) => reader.loadPage(index, signal),
            }),
          );
          resetDerived();
        });
        cancelFrames = afterTwoFrames(() => {
          if (shown !== reader) return;
          if (totals.hasTotals() || appenders.size > 0)
            unsubscribeRows = reader.subscribeRows((rows) => {
              totals.append(rows);
              for (const appender of appenders) appender.append(rows);
            });
          reader.start();
          reader.completion.catch((error: unknown) => {
            if (shown === reader) present(error);
          });
        });
      };

      const unsubscribe = env.queryClient.subscribe<TableStreamReader<T>>(
        {
          key: entryKey,
          tags: tableStreamTags(current as TableStreamCall<unknown>, tags),
          reactivity: "identity",
          query: () => openTableStream(current, orderCode, entryKey, env.invoke),
        },
        (snapshot: QuerySnapshot<TableStreamReader<T>>) => {
          if (snapshot.error !== undefined && snapshot.error !== null && snapshot.status === "error") {
            // A stream left before it answered is kept as an abort: coming back to its key opens it
            // again (the refresh below), so there is nothing to tell the user.
            if (isAbort(snapshot.error)) return;
            present(snapshot.error);
            if (!shown) setSource(null);
            return;
          }
          const reader = snapshot.data;
          if (reader && (!snapshot.stale || shown)) show(reader);
          else if (!shown) setSource(null);
        },
      );
      void env.queryClient.refresh(entryKey).catch(() => undefined);

      onCleanup(() => {
        unsubscribe();
        unregister();
        unsubscribeRows?.();
        cancelFrames?.();
        // A cancelled or failed reader is of no further use: the next view of the key reads afresh.
        const cancelled = release?.() === true;
        if (cancelled || shown?.failed === true) env.queryClient.evict({ key: entryKey });
      });
    }),
  );

  const refetch = (force = true): void => {
    const current = untrack(() => key);
    if (!current) return;
    const request = force ? env.queryClient.refetch(current) : env.queryClient.refresh(current);
    request.catch(() => undefined);
  };

  const rowAppender: RowAppender<T> = <R>(mapper: (row: T) => R) => {
    const [rows, setRows] = createSignal<readonly R[]>([]);
    let collected: R[] = [];
    const appender = {
      reset: () => setRows((collected = [])),
      append: (batchRows: RowList<T>) => {
        for (const row of batchRows) collected.push(mapper(row));
        setRows([...collected]);
      },
    };
    appenders.add(appender);
    onCleanup(() => appenders.delete(appender));
    return rows;
  };

  return Object.freeze([source, totals, refetch, rowAppender] as const);
}
