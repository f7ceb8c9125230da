import {
  daysInMonth,
  packDate,
  packedDateDay,
  packedDateMonth,
  packedDateYear,
  weekdayOf,
  type PackedDate,
} from "../../dates/packed-date";

/** A month as year × 16 + month index (0 to 11). */
export type VisibleMonth = number;

export const monthOf = (date: PackedDate): VisibleMonth =>
  packedDateYear(date) * 16 + packedDateMonth(date) - 1;
export const visibleYear = (month: VisibleMonth): number => Math.floor(month / 16);
export const visibleMonthIndex = (month: VisibleMonth): number => month % 16;

/** Moves by whole months, across years. */
export function addMonths(month: VisibleMonth, count: number): VisibleMonth {
  const total = visibleYear(month) * 12 + visibleMonthIndex(month) + count;
  return Math.floor(total / 12) * 16 + (((total % 12) + 12) % 12);
}

export function daysInVisibleMonth(month: VisibleMonth): number {
  return daysInMonth(visibleYear(month), visibleMonthIndex(month) + 1);
}

/** Empty cells before day 1 when weeks start on `weekStartsOn` (0 Sunday, 1 Monday). */
export function monthOffset(month: VisibleMonth, weekStartsOn: 0 | 1): number {
  const weekday = weekdayOf(visibleYear(month), visibleMonthIndex(month) + 1, 1);
  return (weekday - weekStartsOn + 7) % 7;
}

export function weekRows(month: VisibleMonth, weekStartsOn: 0 | 1): number {
  return Math.ceil((monthOffset(month, weekStartsOn) + daysInVisibleMonth(month)) / 7);
}

/** The date of a day of the visible month. */
export const dayDate = (month: VisibleMonth, day: number): PackedDate =>
  packDate(visibleYear(month), visibleMonthIndex(month) + 1, day);

/** The calendar's sizes for a rem size in px. */
export function calendarSize(rem: number, borders: boolean): { width: number; height: number } {
  const cell = 2 * rem + 8;
  const header = Math.max(44, 2.5 * rem) + 8;
  const border = borders ? 2 : 0;
  const rows = 7 * cell + 6 * 2;
  return { width: 7 * cell + 12 + 8 + border, height: header + rows + 9 + border };
}

/** One week row's part of a drawn range: columns `from` to `to`, capped where the range starts or ends. */
export interface RangeBand {
  readonly row: number;
  readonly from: number;
  readonly to: number;
  readonly startCap: boolean;
  readonly endCap: boolean;
}

/** The bands of the range from `start` to `end` within the visible month; none unless start < end. */
export function rangeBands(
  month: VisibleMonth,
  weekStartsOn: 0 | 1,
  start: PackedDate | null,
  end: PackedDate | null,
): RangeBand[] {
  if (start === null || end === null || start >= end) return [];
  const offset = monthOffset(month, weekStartsOn);
  const days = daysInVisibleMonth(month);
  const firstDay = dayDate(month, 1);
  const lastDay = dayDate(month, days);
  const indexOf = (date: PackedDate): number => offset + packedDateDay(date) - 1;
  const first = start < firstDay ? offset : start > lastDay ? Infinity : indexOf(start);
  const last = end > lastDay ? offset + days - 1 : end < firstDay ? -Infinity : indexOf(end);
  const bands: RangeBand[] = [];
  for (let row = Math.floor(first / 7); first <= last && row <= Math.floor(last / 7); row++) {
    const from = Math.max(first, row * 7);
    const to = Math.min(last, row * 7 + 6);
    bands.push({
      row,
      from: from % 7,
      to: to % 7,
      startCap: start >= firstDay && from === indexOf(start),
      endCap: end <= lastDay && to === indexOf(end),
    });
  }
  return bands;
}
