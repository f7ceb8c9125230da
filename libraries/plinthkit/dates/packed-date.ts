/** A date without time: (year & 4095) << 9 | (month & 15) << 5 | (day & 31); a zero part means no date. */
export type PackedDate = number;

/** Packs a date; only the low 12 bits of the year are kept. */
export function packDate(year: number, month: number, day: number): PackedDate {
  return (((year & 4095) << 9) | ((month & 15) << 5) | (day & 31)) >>> 0;
}

export function packedDateYear(packed: PackedDate): number {
  return (packed >>> 9) & 4095;
}

export function packedDateMonth(packed: PackedDate): number {
  return (packed >>> 5) & 15;
}

export function packedDateDay(packed: PackedDate): number {
  return packed & 31;
}

/** True for null and for a date whose year, month or day is 0. */
export function isPackedDateEmpty(packed: PackedDate | null | undefined): boolean {
  return (
    packed == null ||
    packedDateYear(packed) === 0 ||
    packedDateMonth(packed) === 0 ||
    packedDateDay(packed) === 0
  );
}

// Date's own constructors read years 0 to 99 as 1900 to 1999; setUTCFullYear keeps them.
function utcDate(year: number, monthIndex: number, day: number): Date {
  const date = new Date(0);
  date.setUTCFullYear(year, monthIndex, day);
  return date;
}

/** The number of days of a month (1 to 12) in the Gregorian calendar, for any year from 0. */
export function daysInMonth(year: number, month: number): number {
  return utcDate(year, month, 0).getUTCDate();
}

/** The weekday of a date, 0 for Sunday. */
export function weekdayOf(year: number, month: number, day: number): number {
  return utcDate(year, month - 1, day).getUTCDay();
}

/** Today's local date, packed. */
export function packedToday(): PackedDate {
  const today = new Date();
  return packDate(today.getFullYear(), today.getMonth() + 1, today.getDate());
}
