import { daysInMonth, formatDateParts, formatDateText, packedToday } from "@vantrel/plinthkit";
import type { PackedDate } from "@vantrel/plinthkit";
import type { DateTime } from "../tavix-api";

const two = (value: number): string => String(value).padStart(2, "0");

/** Today's local date, packed. */
export function today(): PackedDate {
  return packedToday();
}

/** dd/mm/yyyy as the date inputs write it, or "" for null and for a date with a zero part. */
export function formatPackedDate(date: PackedDate | null | undefined): string {
  if (date === null || date === undefined) return "";
  return formatDateText(date, "day-month");
}

interface LocalFields {
  readonly year: number;
  readonly month: number;
  readonly day: number;
  readonly hour: number;
  readonly minute: number;
  readonly second: number;
}

/**
 * The UTC fields of a packed time as local fields, or null for no value: a zero date part, or a field
 * out of its range (month 13, 31 February, hour 24, minute 60), which Date would roll over into
 * another valid instant.
 */
function decodeLocal(low: number, high: number): LocalFields | null {
  const year = ((high & 63) << 6) | (low >>> 26);
  const month = (low >>> 22) & 15;
  const day = (low >>> 17) & 31;
  const hour = (low >>> 12) & 31;
  const minute = (low >>> 6) & 63;
  const second = low & 63;
  if (year === 0 || month === 0 || day === 0) return null;
  if (month > 12 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) return null;
  const utc = new Date(0);
  utc.setUTCFullYear(year, month - 1, day);
  utc.setUTCHours(hour, minute, second, 0);
  if (Number.isNaN(utc.getTime())) return null;
  return {
    year: utc.getFullYear(),
    month: utc.getMonth() + 1,
    day: utc.getDate(),
    hour: utc.getHours(),
    minute: utc.getMinutes(),
    second: utc.getSeconds(),
  };
}

// A column shows the same value in many rows: the last pair and its texts are kept.
let lastLow = -1;
let lastHigh = -1;
let lastFields: LocalFields | null = null;
let lastDate: string | undefined;
let lastTime: string | undefined;
let lastFull: string | undefined;

function fieldsOf(value: DateTime): LocalFields | null {
  const low = value.low >>> 0;
  const high = value.high >>> 0;
  if (low !== lastLow || high !== lastHigh) {
    lastLow = low;
    lastHigh = high;
    lastFields = decodeLocal(low, high);
    lastDate = lastTime = lastFull = undefined;
  }
  return lastFields;
}

/** The local date of a date-time as dd/mm/yyyy, or "". */
export function formatDateTimeDate(value: DateTime | null | undefined): string {
  if (!value) return "";
  const f = fieldsOf(value);
  if (!f) return "";
  return (lastDate ??= formatDateParts(f.year, f.month, f.day, "day-month"));
}

/** The local time of a date-time as HH:MM, or "". */
export function formatDateTimeTime(value: DateTime | null | undefined): string {
  if (!value) return "";
  const f = fieldsOf(value);
  if (!f) return "";
  return (lastTime ??= `${two(f.hour)}:${two(f.minute)}`);
}

/** The local date-time as dd/mm/yyyy HH:MM:SS, or "". */
export function formatDateTime(value: DateTime | null | undefined): string {
  if (!value) return "";
  const f = fieldsOf(value);
  if (!f) return "";
  return (lastFull ??= `${formatDateParts(f.year, f.month, f.day, "day-month")} ${two(f.hour)}:${two(f.minute)}:${two(f.second)}`);
}
