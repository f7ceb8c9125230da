// Kept free of the toolkit: the file reader's worker uses these functions too.
import type { ArticleAdjustment, LocationQuantity } from "../../tavix-api/types";

/** A stock location the user may count, as the locations lookup lists it. */
export interface VisibleLocation {
  readonly id: number;
  readonly label: string;
}

/** One line of a stock count: an article (none on an empty line) and its count per location id. */
export interface StockCountRow {
  readonly article_id: number | null;
  readonly quantities: ReadonlyMap<number, bigint>;
}

const NO_QUANTITIES: ReadonlyMap<number, bigint> = new Map();

export const emptyStockCountRow = (): StockCountRow => ({ article_id: null, quantities: NO_QUANTITIES });

/** A text as codes and headers are compared: trimmed, lower case by Italian rules. */
export const normaliseText = (text: string): string => text.trim().toLocaleLowerCase("it-IT");

/**
 * What a file's column header may say to name a location: its id, its label followed by the id in square
 * brackets, or its label alone when no other visible location has the same label.
 */
export function locationHeaderLookup(locations: readonly VisibleLocation[]): ReadonlyMap<string, number> {
  const lookup = new Map<string, number>();
  const labels = new Map<string, number[]>();
  for (const location of locations) {
    const label = normaliseText(location.label);
    labels.set(label, [...(labels.get(label) ?? []), location.id]);
  }
  for (const [label, ids] of labels) if (ids.length === 1 && ids[0] !== undefined) lookup.set(label, ids[0]);
  for (const location of locations) {
    lookup.set(normaliseText(`${location.label} [${location.id}]`), location.id);
    lookup.set(String(location.id), location.id);
  }
  return lookup;
}

/** The quantity of a row at a location; a location without one counts 0. */
export const quantityAt = (row: StockCountRow, locationId: number): bigint =>
  row.quantities.get(locationId) ?? 0n;

/** The adjustments the server receives: one per line with an article, in order, with its counts above 0. */
export function stockCountAdjustments(
  rows: readonly StockCountRow[],
  locations: readonly VisibleLocation[],
): ArticleAdjustment[] {
  const adjustments: ArticleAdjustment[] = [];
  for (const row of rows) {
    if (row.article_id === null) continue;
    const quantities: LocationQuantity[] = [];
    for (const location of locations) {
      const quantity = quantityAt(row, location.id);
      if (quantity > 0n) quantities.push({ quantity, location_id: location.id });
    }
    adjustments.push({ article_id: row.article_id, quantities });
  }
  return adjustments;
}

/** The lines of a list of adjustments, each location's count in its line's map. */
export function stockCountRowsOf(adjustments: readonly ArticleAdjustment[]): StockCountRow[] {
  return adjustments.map((adjustment) => ({
    article_id: adjustment.article_id,
    quantities: new Map(adjustment.quantities.map((entry) => [entry.location_id, entry.quantity])),
  }));
}
