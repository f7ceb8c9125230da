import { createMemo, runWithOwner, untrack, type Accessor } from "solid-js";
import { readonlyListGet } from "./readonly-list";
import {
  createSelectionResourceParts,
  type SelectionResource,
  type SelectionResourceOptions,
} from "./selection-resource";

export interface HierarchyResourceOptions<TRow, TKey> extends SelectionResourceOptions<TRow, TKey> {
  /** The key of the row's parent, or null for a root row. */
  parent(row: TRow): TKey | null;
}

export interface HierarchyResource<TRow, TKey> extends SelectionResource<TRow, TKey> {
  parent(row: TRow): TKey | null;
  /** Keys of each parent's children in row order; null holds the roots. */
  readonly children: Accessor<ReadonlyMap<TKey | null, readonly TKey[]>>;
  /** The rows from the root down to the row of the key. */
  path(key: TKey): TRow[];
}

/** A selection resource over rows that form a tree through their parent keys. */
export function createHierarchyResource<TRow, TKey>(
  options: HierarchyResourceOptions<TRow, TKey>,
): HierarchyResource<TRow, TKey> {
  const { resource, owner, rows } = createSelectionResourceParts(options);
  const children = runWithOwner(owner, () =>
    createMemo(() => {
      const list = rows();
      return untrack(() => {
        const map = new Map<TKey | null, TKey[]>();
        for (let i = 0; i < list.length; i++) {
          const row = readonlyListGet(list, i) as TRow;
          const parentKey = options.parent(row);
          const siblings = map.get(parentKey);
          if (siblings) siblings.push(options.key(row));
          else map.set(parentKey, [options.key(row)]);
        }
        return map as ReadonlyMap<TKey | null, readonly TKey[]>;
      });
    }),
  ) as Accessor<ReadonlyMap<TKey | null, readonly TKey[]>>;

  const path = (key: TKey): TRow[] => {
    const found: TRow[] = [];
    const seen = new Set<TKey>();
    for (let current: TKey | null = key; current !== null;) {
      if (seen.has(current)) throw new Error("Cyclic hierarchy");
      seen.add(current);
      const row = resource.item(current);
      if (row === undefined) break;
      found.push(row);
      current = options.parent(row);
    }
    return found.reverse();
  };

  return Object.freeze({ ...resource, parent: options.parent, children, path });
}
