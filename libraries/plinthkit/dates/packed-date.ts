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

/** Today's local date, packed. */
export function packedToday(): PackedDate {
  const today = new Date();
  return packDate(today.getFullYear(), today.getMonth() + 1, today.getDate());
}
