// Sums over an article list row, so that a benchmark's reads cannot be left out by the engine.
import type { ArticleListRowView } from "../../src/tavix-api/types";

/** The row's five number fields (three of them 64-bit pairs, one half each). */
export const numberSum = (row: ArticleListRowView): number =>
  row.quantity.lower + row.bottle_size.upper + row.id + row.pieces_per_blister.lower + (row.has_bom ? 1 : 0);

/** Every field of the row: its numbers and the lengths of its four texts. */
export const fieldSum = (row: ArticleListRowView): number =>
  numberSum(row) +
  row.unit.value.length +
  row.code.value.length +
  row.description.value.length +
  row.classification.value.length;
