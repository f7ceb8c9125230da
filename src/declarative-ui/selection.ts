import { createSignal } from "solid-js";
import { asRecord, isObject, readPath, writeJson, type PathSegment } from "./model";

export const SELECTION_CEILING = 1024;

/** The items a view or console has selected, bounded by its layout and its host. */
export interface Selection {
  readonly items: () => readonly unknown[];
  readonly multiple: boolean;
  readonly limit: number;
  has(item: unknown): boolean;
  /** Adds (or with `add` false removes) an item; nothing clears a single selection. */
  update(item: unknown, add?: boolean): void;
  canAdd(item: unknown): boolean;
}

const carriesSelection = (item: unknown): boolean =>
  isObject(item) && item.selection !== undefined && item.selection !== null;

const limitOf = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) && value !== 0 ? value : SELECTION_CEILING;

/** A selection over the layout's `selection` {mode, key, maximum} and the host's limit. */
export function createSelection(config: unknown, hostLimit?: number): Selection {
  const record = asRecord(config);
  const multiple = record.mode === "multiple";
  const keyPath: readonly PathSegment[] | string = Array.isArray(record.key)
    ? (record.key as PathSegment[])
    : typeof record.key === "string"
      ? record.key
      : ["id"];
  const limit = Math.max(
    0,
    Math.trunc(
      Math.min(
        SELECTION_CEILING,
        limitOf(record.maximum),
        hostLimit === undefined ? SELECTION_CEILING : hostLimit,
      ),
    ),
  );
  const [items, setItems] = createSignal<readonly unknown[]>([]);
  const keyOf = (item: unknown): string => {
    const value = readPath(item, keyPath);
    if (value === undefined || value === null) return "";
    return typeof value === "object" ? (writeJson(value) ?? "") : String(value);
  };
  const has = (item: unknown): boolean => {
    const key = keyOf(item);
    return key !== "" && items().some((candidate) => keyOf(candidate) === key);
  };
  return {
    items,
    multiple,
    limit,
    has,
    canAdd: (item) => has(item) || items().length < limit,
    update(item, add = true) {
      if (item === undefined || item === null) {
        if (!multiple) setItems([]);
        return;
      }
      const key = keyOf(item);
      if (!add) {
        setItems((current) => current.filter((candidate) => keyOf(candidate) !== key));
        return;
      }
      if (!carriesSelection(item) || key === "") return;
      if (!multiple) {
        setItems(limit === 0 ? [] : [item]);
        return;
      }
      setItems((current) => {
        const at = current.findIndex((candidate) => keyOf(candidate) === key);
        if (at >= 0) return current.map((candidate, index) => (index === at ? item : candidate));
        return current.length < limit ? [...current, item] : current;
      });
    },
  };
}
