import { type QueryEntry, type ResolvedReactivity } from "./query-entry";
import type { QueryRuntime } from "./query-runtime";

function isStorable(value: unknown): value is object {
  if (typeof value !== "object" || value === null) return false;
  if (Array.isArray(value)) return true;
  const prototype: unknown = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return isStorable(value) && !Array.isArray(value);
}

function rowKeyOf(row: unknown, index: number, key: string): unknown {
  if (typeof row !== "object" || row === null || !(key in row)) {
    throw new TypeError(`Query row at index ${index} is missing key ${JSON.stringify(key)}`);
  }
  return (row as Record<string, unknown>)[key];
}

/** Throws when a keyed array has a row without its key or a key twice. */
export function checkStorable(reactivity: ResolvedReactivity, value: unknown): void {
  if (reactivity.kind !== "fine-grained" || reactivity.rowKey === null || !Array.isArray(value)) return;
  const seen = new Set<unknown>();
  value.forEach((row, index) => {
    const key = rowKeyOf(row, index, reactivity.rowKey ?? "");
    if (seen.has(key)) throw new TypeError(`Duplicate query row key ${String(key)} at index ${index}`);
    seen.add(key);
  });
}

/** Identical, or plain objects with the same own properties holding identical values. */
function shallowEqual(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (!isPlainObject(a) || !isPlainObject(b)) return false;
  const keys = Object.keys(a);
  return (
    keys.length === Object.keys(b).length &&
    keys.every((key) => Object.prototype.hasOwnProperty.call(b, key) && a[key] === b[key])
  );
}

/** The indexes of the rows that changed, when both arrays carry the same keys in the same order. */
function changedRows(
  previous: readonly unknown[],
  next: readonly unknown[],
  key: string,
): number[] | undefined {
  if (previous.length !== next.length) return undefined;
  const changed: number[] = [];
  for (let index = 0; index < next.length; index += 1) {
    if (rowKeyOf(previous[index], index, key) !== rowKeyOf(next[index], index, key)) return undefined;
    if (!shallowEqual(previous[index], next[index])) changed.push(index);
  }
  return changed;
}

/** Stores a checked value in the entry: unchanged, or reconciled into its store row by row. */
export function writeEntryValue(entry: QueryEntry, value: unknown, runtime: QueryRuntime): void {
  const { kind, rowKey, merge } = entry.reactivity;
  const store = entry.state.hasData ? entry.store : undefined;
  if (kind === "identity" || !isStorable(value)) {
    entry.value = value;
    entry.store = undefined;
    return;
  }
  const previous = store?.raw;
  if (!store || Array.isArray(previous) !== Array.isArray(value)) {
    entry.store = runtime.createStore(value);
    entry.value = undefined;
    return;
  }
  if (rowKey !== null && Array.isArray(previous) && Array.isArray(value)) {
    const changed = changedRows(previous, value, rowKey);
    if (changed) {
      store.replaceRows(value, changed);
      return;
    }
  }
  store.replace(value, rowKey, merge);
}
