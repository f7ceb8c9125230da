import {
  createMemo,
  createRoot,
  getOwner,
  onCleanup,
  runWithOwner,
  untrack,
  type Accessor,
  type Owner,
} from "solid-js";
import { readonlyListGet, type ReadonlyList } from "./readonly-list";
import { createSearchIndex, type SearchIndex, type SearchIndexOptions } from "./search-index";

/** The rows' loading state: "ready" with its rows, or another status that may keep the previous rows. */
export interface SelectionRowState<TRow> {
  readonly status: string;
  readonly value?: ReadonlyList<TRow>;
  readonly previous?: ReadonlyList<TRow>;
}

export interface SelectionResourceOptions<TRow, TKey> {
  items?: Accessor<ReadonlyList<TRow>>;
  state?: Accessor<SelectionRowState<TRow>>;
  /** A new revision with the same rows counts as a change. */
  revision?: Accessor<unknown>;
  key(row: TRow): TKey;
  label(row: TRow): string;
  /** @default every row enabled */
  disabled?(row: TRow): boolean;
  search?: ((rows: ReadonlyList<TRow>) => SearchIndex) | SearchIndexOptions;
  /** @default label */
  searchText?(row: TRow): string;
  refresh?(): void;
}

export interface SelectionResource<TRow, TKey> {
  readonly state: Accessor<SelectionRowState<TRow>>;
  readonly items: Accessor<ReadonlyList<TRow>>;
  key(row: TRow): TKey;
  label(row: TRow): string;
  disabled(row: TRow): boolean;
  indexOf(key: TKey): number;
  item(key: TKey): TRow | undefined;
  search(): SearchIndex;
  refresh(): void;
  onDispose(callback: () => void): void;
  dispose(): void;
}

interface Snapshot<TRow> {
  readonly rows: ReadonlyList<TRow>;
  readonly revision: unknown;
}

const NO_ROWS: readonly never[] = Object.freeze([]);

function rowsOf<TRow>(state: SelectionRowState<TRow>): ReadonlyList<TRow> {
  return (state.status === "ready" ? state.value : state.previous) ?? NO_ROWS;
}

/** The resource and what a derived resource needs to build on it inside the same root. */
export function createSelectionResourceParts<TRow, TKey>(
  options: SelectionResourceOptions<TRow, TKey>,
): { resource: SelectionResource<TRow, TKey>; owner: Owner; rows: Accessor<ReadonlyList<TRow>> } {
  const source =
    options.state ??
    (options.items && ((): SelectionRowState<TRow> => ({ status: "ready", value: options.items?.() })));
  if (!source) throw new TypeError("A selection resource requires items or state");
  const creator = getOwner();

  return createRoot((disposeRoot) => {
    const owner = getOwner() as Owner;
    const snapshot = createMemo(
      (): Snapshot<TRow> => ({ rows: rowsOf(source()), revision: options.revision?.() }),
      undefined,
      {
        equals: (a, b) => a.rows === b.rows && Object.is(a.revision, b.revision),
      },
    );
    const rows = (): ReadonlyList<TRow> => snapshot().rows;
    let keys: { of: Snapshot<TRow>; map: Map<TKey, number> | undefined } | undefined;
    const keyMap = (): Map<TKey, number> => {
      const current = snapshot();
      if (keys?.of !== current)
        keys = { of: current, map: untrack(() => buildKeyMap(current.rows, options.key)) };
      if (!keys.map) throw new Error("Duplicate selection key");
      return keys.map;
    };
    let index: Accessor<SearchIndex> | undefined;
    let disposed = false;
    const disposers: (() => void)[] = [];

    const resource: SelectionResource<TRow, TKey> = Object.freeze({
      state: source,
      items: rows,
      key: options.key,
      label: options.label,
      disabled: options.disabled ?? (() => false),
      indexOf: (key: TKey) => keyMap().get(key) ?? -1,
      item: (key: TKey) => {
        const at = keyMap().get(key);
        return at === undefined ? undefined : readonlyListGet(rows(), at);
      },
      search: () => {
        if (disposed) throw new Error("Selection resource has been disposed");
        index ??= runWithOwner(owner, () =>
          createMemo(() => buildIndex(rows(), options)),
        ) as Accessor<SearchIndex>;
        return index();
      },
      refresh: () => options.refresh?.(),
      onDispose: (callback: () => void) => {
        if (disposed) callback();
        else disposers.push(callback);
      },
      dispose: () => {
        if (disposed) return;
        disposed = true;
        disposeRoot();
        for (const callback of disposers.splice(0)) callback();
      },
    });
    if (creator) runWithOwner(creator, () => onCleanup(resource.dispose));
    return { resource, owner, rows };
  }, creator ?? undefined);
}

function buildKeyMap<TRow, TKey>(
  rows: ReadonlyList<TRow>,
  key: (row: TRow) => TKey,
): Map<TKey, number> | undefined {
  const map = new Map<TKey, number>();
  for (let i = 0; i < rows.length; i++) {
    const k = key(readonlyListGet(rows, i) as TRow);
    if (map.has(k)) return undefined;
    map.set(k, i);
  }
  return map;
}

function buildIndex<TRow, TKey>(
  rows: ReadonlyList<TRow>,
  options: SelectionResourceOptions<TRow, TKey>,
): SearchIndex {
  if (typeof options.search === "function") return options.search(rows);
  const text = options.searchText ?? options.label;
  return createSearchIndex(rows.length, (i) => text(readonlyListGet(rows, i) as TRow), options.search);
}

/** Rows of a select with their keys, labels, disabled rows and a search index built on first search. */
export function createSelectionResource<TRow, TKey>(
  options: SelectionResourceOptions<TRow, TKey>,
): SelectionResource<TRow, TKey> {
  return createSelectionResourceParts(options).resource;
}
