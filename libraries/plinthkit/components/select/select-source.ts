import type { SelectSourceState } from "./SelectionStatus";

/** Items given directly, or a source state with items once ready (and the previous ones meanwhile). */
export type ItemsOrSource<T> = T | SelectSourceState<T>;

export function isSourceState<T>(items: ItemsOrSource<T>): items is SelectSourceState<T> {
  return typeof items === "object" && items !== null && "status" in items && !Array.isArray(items);
}

/** The items to show: the ready ones, else the previous ones, else none. */
export function sourceItems<T>(items: ItemsOrSource<T> | undefined): T | undefined {
  if (items === undefined || !isSourceState(items)) return items;
  return items.status === "ready" ? items.value.items : items.previous;
}

/** True while the source loads and has nothing to show meanwhile. */
export function sourceBlocked<T>(items: ItemsOrSource<T> | undefined): boolean {
  return (
    items !== undefined && isSourceState(items) && items.status === "loading" && items.previous === undefined
  );
}

export function sourceState<T>(items: ItemsOrSource<T> | undefined): SelectSourceState<T> | undefined {
  return items !== undefined && isSourceState(items) ? items : undefined;
}
