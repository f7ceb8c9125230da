import {
  daysInMonth,
  isPackedDateEmpty,
  packDate,
  packedDateDay,
  packedDateMonth,
  packedDateYear,
  type PackedDate,
} from "../dates/packed-date";

/** Which of the first two fields of a date text holds the day. */
export type DateFieldOrder = "day-month" | "month-day";

// Two-digit years would be ambiguous, and the packed year field holds at most 4095.
const MIN_YEAR = 100;
const MAX_YEAR = 4095;
const DATE_TEXT = /^(\d{1,2})\/(\d{1,2})\/(\d{4})$/;

const twoDigits = (value: number): string => String(value).padStart(2, "0");

/** A date as "dd/mm/yyyy" or "mm/dd/yyyy": two-digit day and month, a four-digit year (0987). */
export function formatDateParts(year: number, month: number, day: number, order: DateFieldOrder): string {
  const dd = twoDigits(day);
  const mm = twoDigits(month);
  const yyyy = String(year).padStart(4, "0");
  return order === "day-month" ? `${dd}/${mm}/${yyyy}` : `${mm}/${dd}/${yyyy}`;
}

/** The packed date as `formatDateParts` writes it; an empty date gives "". */
export function formatDateText(packed: PackedDate, order: DateFieldOrder): string {
  if (isPackedDateEmpty(packed)) return "";
  return formatDateParts(packedDateYear(packed), packedDateMonth(packed), packedDateDay(packed), order);
}

/** A typed date to a packed date: null for blank text, false for text that is not a real date. */
export function parseDateText(text: string, order: DateFieldOrder): PackedDate | null | false {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const match = DATE_TEXT.exec(trimmed);
  if (!match) return false;
  const first = Number(match[1]);
  const second = Number(match[2]);
  const year = Number(match[3]);
  const [day, month] = order === "day-month" ? [first, second] : [second, first];
  if (year < MIN_YEAR || year > MAX_YEAR || month < 1 || month > 12) return false;
  if (day < 1 || day > daysInMonth(year, month)) return false;
  return packDate(year, month, day);
}
