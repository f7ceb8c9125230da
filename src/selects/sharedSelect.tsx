import { createComputed, createMemo, createSignal, on, splitProps, type Accessor, type JSX } from "solid-js";
import {
  createColumnSearchIndex,
  defineOverlay,
  InputSelect,
  InputSelectSearch,
  type InputSelectProps,
  type InputSelectSearchProps,
  type OverlayDefinition,
  type SearchRows,
  type SearchSelectColumn,
  type SelectSourceState,
} from "@vantrel/plinthkit";
import type { CallDescriptor } from "../tavix/callDescriptor";
import { useCachedServerQuery, type ServerQuery } from "../tavix/serverQuery";

/** What one host keeps of a shared select: the source state of its rows and a refetch. */
export interface SharedSelectSource<TItems> {
  readonly state: Accessor<SelectSourceState<TItems>>;
  readonly refresh: () => void;
}

/** The field props a caller passes; items come from the shared source. */
export type SharedPairSelectProps = Omit<InputSelectProps<number>, "items" | "itemMode" | "refresh">;
export type SharedSearchSelectProps<R extends object> = Omit<
  InputSelectSearchProps<R, number>,
  "items" | "cols" | "valueKey" | "displayValue" | "showHeader" | "itemsMinWidth" | "refresh"
>;

/** Turns the rows of a server read into a select source; rows are converted once per reply. */
export function sharedSelectSource<TReply, TItems>(
  query: ServerQuery<TReply>,
  toItems: (reply: TReply) => TItems,
): SharedSelectSource<TItems> {
  const items = replyItems(query, toItems);
  const reads = followReads(query);
  let last: TItems | undefined;
  const state = createMemo((): SelectSourceState<TItems> => {
    const current = items();
    const failure = reads.failure();
    if (current !== null) last = current;
    const previous = last === undefined ? {} : { previous: last };
    if (failure !== null) return { status: "error", error: failure.error, ...previous };
    if (current === null) return { status: "loading", ...previous };
    return { status: "ready", value: { items: current }, refreshing: false };
  });
  return Object.freeze({ state, refresh: reads.refetch });
}

interface ReadFailure {
  readonly error: unknown;
}

/**
 * The outcome of a read's requests: the query's own reply holds only data, so the source joins the
 * request of every new key and each retry, and keeps the failure of the latest one.
 */
function followReads<TReply>(query: ServerQuery<TReply>): {
  failure: Accessor<ReadFailure | null>;
  refetch: () => void;
} {
  const [data, refetch, key] = query;
  const [failure, setFailure] = createSignal<ReadFailure | null>(null);
  let latest = 0;
  const follow = (request: () => Promise<unknown>): void => {
    const ticket = ++latest;
    setFailure(null);
    request().then(
      () => ticket === latest && setFailure(null),
      // A read abandoned with its connection has not failed: the query reads again on the next one.
      (error: unknown) => ticket === latest && !isAbort(error) && setFailure({ error }),
    );
  };
  // A reply that came after a failure (the query's own re-read) ends it.
  createComputed(on(data, () => setFailure(null), { defer: true }));
  createComputed(
    on(key, (current) => {
      if (current === null) {
        latest++;
        setFailure(null);
      } else follow(() => refetch(false));
    }),
  );
  return {
    failure,
    refetch: () => {
      if (key() !== null) follow(() => refetch(true));
    },
  };
}

function isAbort(error: unknown): boolean {
  return error instanceof DOMException && error.name === "AbortError";
}

/** The items of a read's reply (null while there is none), converted once per reply. */
export function replyItems<TReply, TItems>(
  query: ServerQuery<TReply>,
  toItems: (reply: TReply) => TItems,
): Accessor<TItems | null> {
  const [data] = query;
  return createMemo(() => {
    const reply = data();
    return reply === null ? null : toItems(reply);
  });
}

/**
 * A select source over a read that depends on a choice (a customer's sites): while `active` is false the
 * list is empty, and rows read for an earlier choice are never shown while the new ones load.
 */
function dependentSelectSource<TReply, TItems>(
  query: ServerQuery<TReply>,
  toItems: (reply: TReply) => TItems,
  empty: TItems,
  active: Accessor<boolean>,
): SharedSelectSource<TItems> {
  const items = replyItems(query, toItems);
  const reads = followReads(query);
  const state = createMemo((): SelectSourceState<TItems> => {
    if (!active()) return { status: "ready", value: { items: empty }, refreshing: false };
    const current = items();
    const failure = reads.failure();
    if (failure !== null) return { status: "error", error: failure.error };
    return current === null
      ? { status: "loading" }
      : { status: "ready", value: { items: current }, refreshing: false };
  });
  return Object.freeze({
    state,
    refresh: () => {
      if (active()) reads.refetch();
    },
  });
}

/** A lookup read for the chosen id (a customer, a supplier) and nothing while none is chosen. */
export function useDependentLookup<TReply, TItems>(
  chosenId: Accessor<number | null>,
  descriptor: (id: number) => CallDescriptor<readonly unknown[], TReply>,
  toItems: (reply: TReply) => TItems,
  empty: TItems,
): SharedSelectSource<TItems> {
  const query = useCachedServerQuery(() => {
    const id = chosenId();
    return id === null ? null : descriptor(id);
  }, true);
  return dependentSelectSource(query, toItems, empty, () => chosenId() !== null);
}

/** A host-lifetime select in "pair" mode over rows read once per host. */
export function definePairSelect<TReply>(
  read: () => ServerQuery<TReply>,
  toPairs: (reply: TReply) => readonly (readonly [number, string])[],
): OverlayDefinition<SharedSelectSource<readonly (readonly [number, string])[]>, SharedPairSelectProps> {
  return defineOverlay({
    lifetime: "host",
    setup: () => sharedSelectSource(read(), toPairs),
    render: (shared, props): JSX.Element => <PairSelect {...props} source={shared} />,
  });
}

/** A select of (id, text) pairs over a lookup source. */
export function PairSelect(
  props: SharedPairSelectProps & { source: SharedSelectSource<readonly (readonly [number, string])[]> },
): JSX.Element {
  const [own, rest] = splitProps(props, ["source"]);
  return (
    <InputSelect<number> {...rest} items={own.source.state()} itemMode="pair" refresh={own.source.refresh} />
  );
}

export interface SearchPresentation<R extends object> {
  readonly cols: readonly SearchSelectColumn<R>[];
  readonly displayValue: keyof R & string;
  readonly itemsMinWidth: string;
}

/** A host-lifetime search select whose rows (with a words index over `indexText`) are read once per host. */
export function defineSearchSelect<TReply, R extends { id: number; indexText: string }>(
  read: () => ServerQuery<TReply>,
  toRows: (reply: TReply) => readonly R[],
  presentation: SearchPresentation<R>,
): OverlayDefinition<SharedSelectSource<SearchRows<R>>, SharedSearchSelectProps<R>> {
  return defineOverlay({
    lifetime: "host",
    setup: () => sharedSelectSource(read(), (reply) => indexedRows(toRows(reply))),
    render: (shared, props): JSX.Element => (
      <SearchSelect<R> {...props} source={shared} presentation={presentation} />
    ),
  });
}

/** The search rows of a lookup, each with a words index over its `indexText`. */
export const indexedRows = <R extends { indexText: string }>(rows: readonly R[]): SearchRows<R> => [
  rows,
  createColumnSearchIndex(rows, "indexText"),
];

/** A search select over a lookup source: value `id`, header shown. */
export function SearchSelect<R extends { id: number; indexText: string }>(
  props: SharedSearchSelectProps<R> & {
    source: SharedSelectSource<SearchRows<R>>;
    presentation: SearchPresentation<R>;
  },
): JSX.Element {
  const [own, rest] = splitProps(props, ["source", "presentation"]);
  return (
    <InputSelectSearch<R, number>
      {...rest}
      items={own.source.state}
      refresh={own.source.refresh}
      cols={own.presentation.cols}
      valueKey="id"
      displayValue={own.presentation.displayValue}
      itemsMinWidth={own.presentation.itemsMinWidth}
      showHeader
    />
  );
}
