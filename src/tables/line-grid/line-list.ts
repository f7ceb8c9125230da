import { createComputed, createMemo, createSignal, on, untrack, type Accessor } from "solid-js";

/** A row of the grid with the key that follows it through edits and deletions. */
export interface LineEntry<T> {
  readonly key: number;
  readonly value: T;
}

export interface LineListOptions<T> {
  /** A fresh empty line. */
  readonly emptyRow: () => T;
  /** The grid's own test of a line that is no longer empty. */
  readonly hasContent: (row: T) => boolean;
  /** False in `view`: no line is added and the lines stay as loaded. */
  readonly editable: Accessor<boolean>;
}

/** The lines of an editable grid, which keeps exactly one empty line last while editable. */
export interface LineList<T> {
  /** Every line, the trailing empty one included. */
  readonly entries: Accessor<readonly LineEntry<T>[]>;
  /** The lines the form and the export see: all but the trailing one while editable. */
  readonly lines: Accessor<readonly T[]>;
  readonly isTrailing: (key: number) => boolean;
  readonly find: (key: number) => LineEntry<T> | undefined;
  /** Replaces the lines, taking them as they come. */
  readonly load: (rows: readonly T[]) => void;
  readonly update: (key: number, change: (row: T) => T) => void;
  readonly remove: (key: number) => void;
}

export function createLineList<T>(options: LineListOptions<T>): LineList<T> {
  let nextKey = 0;
  const entry = (value: T): LineEntry<T> => ({ key: nextKey++, value });
  const editable = (): boolean => untrack(options.editable);

  /** The list with the trailing rule applied before it is stored, so that the added line is part of the
   *  same edit: while editable, an empty line is added when the list is empty or its last line has content. */
  const settle = (list: readonly LineEntry<T>[]): readonly LineEntry<T>[] => {
    if (!editable()) return list;
    const last = list.at(-1);
    return last === undefined || options.hasContent(last.value) ? [...list, entry(options.emptyRow())] : list;
  };

  const [entries, setEntries] = createSignal<readonly LineEntry<T>[]>(settle([]));
  const store = (list: readonly LineEntry<T>[]): void => void setEntries(settle(list));

  // Leaving `view` adds the trailing line; entering it drops an empty last line.
  createComputed(
    on(
      options.editable,
      (now) => {
        const list = untrack(entries);
        const last = list.at(-1);
        store(!now && last !== undefined && !options.hasContent(last.value) ? list.slice(0, -1) : list);
      },
      { defer: true },
    ),
  );

  // While editable the last line is the trailing one.
  const trailingKey = (): number | undefined => (options.editable() ? entries().at(-1)?.key : undefined);
  const lines = createMemo((): readonly T[] => {
    const list = entries();
    return (trailingKey() === undefined ? list : list.slice(0, -1)).map((line) => line.value);
  });

  return Object.freeze({
    entries,
    lines,
    isTrailing: (key: number) => trailingKey() === key,
    find: (key: number) => entries().find((line) => line.key === key),
    load: (rows: readonly T[]) => store(rows.map(entry)),
    update: (key: number, change: (row: T) => T) =>
      untrack(() => {
        const list = entries();
        const at = list.findIndex((line) => line.key === key);
        const current = list[at];
        if (current === undefined) return;
        const next = [...list];
        next[at] = { key, value: change(current.value) };
        store(next);
      }),
    remove: (key: number) =>
      untrack(() => {
        const list = entries();
        if (list.some((line) => line.key === key)) store(list.filter((line) => line.key !== key));
      }),
  });
}
