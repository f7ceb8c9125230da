import { createSignal, type Accessor } from "solid-js";
import type { PackedDate } from "@vantrel/plinthkit";
import type { DateRange } from "../tavix-api";
import { toDateRange } from "./wire";

/** A date filter as the screens hold it: start and end, each a packed date or null for open. */
export type DateRangeValue = readonly [from: PackedDate | null, to: PackedDate | null];

export const OPEN_DATE_RANGE: DateRangeValue = Object.freeze([null, null] as const);

/** Element by element: a new array with the same two dates is the same range. */
export function sameDateRange(a: DateRangeValue, b: DateRangeValue): boolean {
  return a[0] === b[0] && a[1] === b[1];
}

/**
 * A date range held so that setting an equal one changes nothing: a list whose descriptor reads it
 * keeps its stream when a date picker reports the same range again.
 */
export function createDateRange(
  initial: DateRangeValue = OPEN_DATE_RANGE,
): readonly [range: Accessor<DateRangeValue>, setRange: (next: DateRangeValue) => void] {
  const [range, setRange] = createSignal<DateRangeValue>(initial, { equals: sameDateRange });
  return [range, (next: DateRangeValue) => void setRange(() => next)];
}

/** The range as the endpoints take it. */
export function dateRangeArgument(range: DateRangeValue): DateRange {
  return toDateRange(range[0], range[1]);
}
