import { createEffect, createSignal, on, onCleanup, untrack, type Accessor } from "solid-js";
import type { SelectSourceState } from "./SelectionStatus";

/** One page of the rows found for a query. */
export interface RemoteSearchPage<R> {
  readonly rows: readonly R[];
  /** True when another page follows this one. */
  readonly hasMore: boolean;
}

/**
 * Rows read from a server as the user types: one query per text, in pages; a lookup of the chosen value
 * (which need not be on a loaded page); a scope whose change drops both.
 */
export interface RemoteSearchSource<R, V> {
  query(text: string, page: number, signal: AbortSignal): RemoteSearchPage<R> | Promise<RemoteSearchPage<R>>;
  /** The row of a value, or null when there is none. */
  lookup(value: V, signal: AbortSignal): R | null | Promise<R | null>;
  readonly scope?: unknown;
}

/** The state of a remote search: the current page's rows, where it stands, and the chosen value's row. */
export interface RemoteSearch<R, V> {
  readonly state: Accessor<SelectSourceState<readonly R[]>>;
  readonly hasPrevious: Accessor<boolean>;
  readonly hasNext: Accessor<boolean>;
  /** The row of the value, from the shown rows or the lookup. */
  rowOf(value: V | null): R | undefined;
  /** False once the lookup found no row for the value. */
  known(value: V | null): boolean;
  /** Reads the first page for a text. */
  search(text: string): void;
  turn(direction: 1 | -1): void;
  retry(): void;
}

type Lookup<R, V> = { readonly value: V; readonly row: R | null | undefined };

/** Follows a remote source: the latest request wins, earlier ones are aborted. */
export function createRemoteSearch<R, V>(
  source: Accessor<RemoteSearchSource<R, V>>,
  value: Accessor<V | null>,
  valueOf: (row: R) => V,
): RemoteSearch<R, V> {
  const [state, setState] = createSignal<SelectSourceState<readonly R[]>>({
    status: "ready",
    value: { items: [] },
    refreshing: false,
  });
  const [position, setPosition] = createSignal({ text: "", page: 0, hasMore: false });
  const [lookup, setLookup] = createSignal<Lookup<R, V> | undefined>();
  let request: AbortController | undefined;
  let lookupRequest: AbortController | undefined;

  const rows = (): readonly R[] | undefined => {
    const current = state();
    return current.status === "ready" ? current.value.items : current.previous;
  };

  const read = (text: string, page: number): void => {
    request?.abort();
    const own = new AbortController();
    request = own;
    const previous = untrack(rows);
    setState(previous ? { status: "loading", previous } : { status: "loading" });
    Promise.resolve()
      .then(() => untrack(source).query(text, page, own.signal))
      .then(
        (found) => {
          if (own.signal.aborted) return;
          setPosition({ text, page, hasMore: found.hasMore });
          setState({ status: "ready", value: { items: found.rows }, refreshing: false });
        },
        (error: unknown) => {
          if (own.signal.aborted) return;
          setPosition({ text, page, hasMore: false });
          setState(previous ? { status: "error", error, previous } : { status: "error", error });
        },
      );
  };

  createEffect(
    on(
      () => source().scope,
      () => {
        request?.abort();
        setState({ status: "ready", value: { items: [] }, refreshing: false });
        setPosition({ text: "", page: 0, hasMore: false });
        setLookup(undefined);
      },
      { defer: true },
    ),
  );

  // The chosen value's row, looked up when no shown row carries it.
  createEffect(
    on([value, () => source().scope], ([current]) => {
      lookupRequest?.abort();
      if (current === null) return setLookup(undefined);
      const known = untrack(lookup);
      if (known && Object.is(known.value, current) && known.row !== undefined) return;
      const shown = untrack(rows)?.find((row) => Object.is(valueOf(row), current));
      if (shown) return setLookup({ value: current, row: shown });
      const own = new AbortController();
      lookupRequest = own;
      setLookup({ value: current, row: undefined });
      Promise.resolve()
        .then(() => untrack(source).lookup(current, own.signal))
        .then(
          (row) => !own.signal.aborted && setLookup({ value: current, row }),
          () => !own.signal.aborted && setLookup(undefined),
        );
    }),
  );

  onCleanup(() => {
    request?.abort();
    lookupRequest?.abort();
  });

  const lookedUp = (current: V): Lookup<R, V> | undefined => {
    const known = lookup();
    return known && Object.is(known.value, current) ? known : undefined;
  };

  return Object.freeze({
    state,
    hasPrevious: () => position().page > 0,
    hasNext: () => position().hasMore,
    rowOf: (current: V | null) => {
      if (current === null) return undefined;
      return rows()?.find((row) => Object.is(valueOf(row), current)) ?? lookedUp(current)?.row ?? undefined;
    },
    known: (current: V | null) => current === null || lookedUp(current)?.row !== null,
    search: (text: string) => read(text, 0),
    turn: (direction: 1 | -1) => {
      const { text, page, hasMore } = untrack(position);
      if (direction > 0 ? hasMore : page > 0) read(text, page + direction);
    },
    retry: () => {
      const { text, page } = untrack(position);
      read(text, page);
    },
  });
}
