import type { SortDirection } from "@vantrel/plinthkit";

/** The order code a list sends for one sortable column: descending the code, ascending one less, none 0. */
export function sortCode(code: number, direction: SortDirection | "none"): number {
  if (direction === "none") return 0;
  return direction === "descending" ? code : code - 1;
}

export interface SortCodes<K extends string> {
  /** The column key to code mapping as given. */
  readonly codes: Readonly<Record<K, number>>;
  /** The order code for a table's sort event; a cleared sort or a column without a code gives 0. */
  orderFor(key: string | null, direction: SortDirection): number;
}

/**
 * One table's sortable columns with their codes. A code is even and positive, so that its ascending
 * form (one less) never collides with another column's descending one or with "unsorted".
 */
export function defineSortCodes<K extends string>(codes: Readonly<Record<K, number>>): SortCodes<K> {
  for (const [key, code] of Object.entries<number>(codes)) {
    if (!Number.isInteger(code) || code <= 0 || code % 2 !== 0) {
      throw new Error(`Sort code of column ${key} must be a positive even integer, got ${code}`);
    }
  }
  const frozen = Object.freeze({ ...codes });
  const byKey = new Map<string, number>(Object.entries(frozen));
  return Object.freeze({
    codes: frozen,
    orderFor: (key: string | null, direction: SortDirection) => {
      const code = key === null ? undefined : byKey.get(key);
      return code === undefined ? 0 : sortCode(code, direction);
    },
  });
}
