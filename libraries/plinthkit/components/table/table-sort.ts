import type { SortDirection } from "./table-column";

export interface SortState {
  readonly key: string | null;
  readonly direction: SortDirection | "none";
}

export interface SortRequest {
  readonly key: string | null;
  readonly direction: SortDirection;
}

export const PREFETCH_NEXT_SORT_MS = 90;

/** What a click on `key` asks for: ascending, then descending, then unsorted. */
export function nextSort(state: SortState, key: string): { state: SortState; request: SortRequest } {
  if (state.key !== key || state.direction === "none")
    return { state: { key, direction: "ascending" }, request: { key, direction: "ascending" } };
  if (state.direction === "ascending")
    return { state: { key, direction: "descending" }, request: { key, direction: "descending" } };
  return { state: { key: null, direction: "none" }, request: { key: null, direction: "descending" } };
}
