import type { PackedDate } from "@vantrel/plinthkit";
import { toOption, type WireOption } from "../../tavix/wire";
import type { DateRangeValue } from "../../tavix/dateRange";

/** One row of the quality sheet: parameter name, reference values, measured value. */
export type QualityControlRow = [name: string, reference: string, value: string];

/**
 * The sheet's rows from the parameter text: each entry that is a list whose first two elements are
 * texts, with an empty value. A text that is not JSON, or not a list, gives no rows.
 */
export function parseQualityControls(text: string): QualityControlRow[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const rows: QualityControlRow[] = [];
  for (const entry of parsed as unknown[]) {
    if (!Array.isArray(entry)) continue;
    const [name, reference] = entry as unknown[];
    if (typeof name === "string" && typeof reference === "string") rows.push([name, reference, ""]);
  }
  return rows;
}

/**
 * The sheet once its parameters are read again: a row whose name and reference values are those of the
 * row it replaces stays that row with its typed value; any other row starts with an empty value.
 */
export function rereadQualityControls(
  rows: readonly QualityControlRow[],
  values: readonly string[],
  next: readonly QualityControlRow[],
): { rows: QualityControlRow[]; values: string[] } {
  const kept = next.map((row, i) => {
    const old = rows[i];
    return old !== undefined && old[0] === row[0] && old[1] === row[1] ? old : row;
  });
  return { rows: kept, values: kept.map((row, i) => (row === rows[i] ? (values[i] ?? "") : row[2])) };
}

/** Which move buttons of a queued order are disabled. */
export function moveDisabled(
  order: number,
  index: number,
  total: number,
): { readonly up: boolean; readonly down: boolean } {
  const sorted = order !== 0;
  return { up: sorted || index <= 0, down: sorted || index >= total - 1 };
}

/** The quality-control type that ends a production in final control. */
export const FINAL_QUALITY_CONTROL = 2;

/** The finish action's texts: to quality control for type 2, else to completion. */
export function finishTexts(qualityControlType: number): {
  readonly title: string;
  readonly confirm: string;
  readonly icon: string;
} {
  return qualityControlType === FINAL_QUALITY_CONTROL
    ? { title: "Invia al controllo qualità", confirm: "Invia", icon: "labs" }
    : { title: "Termina produzione", confirm: "Termina", icon: "stop" };
}

/** The completed list's filters as the screen holds them. */
export interface CompletedFilters {
  readonly plant: number | null;
  readonly range: DateRangeValue;
  readonly lot: string;
  readonly article: number | null;
}

/** The stream's and the export's optional arguments after the options: plant, from, to, article, lot. */
export function completedArguments(
  f: CompletedFilters,
): readonly [
  WireOption<number>,
  WireOption<PackedDate>,
  WireOption<PackedDate>,
  WireOption<number>,
  WireOption<string>,
] {
  const lot = f.lot.trim();
  return [
    toOption(f.plant),
    toOption(f.range[0]),
    toOption(f.range[1]),
    toOption(f.article),
    toOption(lot === "" ? null : lot),
  ];
}

/** Whether notes have anything to show. */
export function hasNotes(notes: string): boolean {
  return notes.trim() !== "";
}
