import type { LocaleMessages } from "../../locales/locale-messages";
import type { PackedDate } from "../../dates/packed-date";

export type DateRange = readonly [start: PackedDate | null, end: PackedDate | null];

/** The catalogue's date text; blank gives null, anything but a real date SyntaxError. */
export function parseDateValue(messages: LocaleMessages, text: string): PackedDate | null {
  const parsed = messages.date.parse(text);
  if (parsed === false) throw new SyntaxError("Invalid date text.");
  return parsed;
}

export function formatDateValue(messages: LocaleMessages, value: PackedDate | null): string {
  return value === null ? "" : messages.date.format(value);
}

/** "start - end", or "" when both are empty. */
export function formatDateRange(
  messages: LocaleMessages,
  start: PackedDate | null,
  end: PackedDate | null,
): string {
  if (start === null && end === null) return "";
  return `${formatDateValue(messages, start)} - ${formatDateValue(messages, end)}`;
}

/** Two dates separated by "-"; either may be blank, but the start may not follow the end. */
export function parseDateRange(messages: LocaleMessages, text: string): DateRange {
  const parts = text.split("-");
  if (parts.length > 2) throw new SyntaxError("Invalid date range.");
  const start = parseDateValue(messages, parts[0] ?? "");
  const end = parseDateValue(messages, parts[1] ?? "");
  if (start !== null && end !== null && start > end) throw new RangeError("Invalid date range order.");
  return [start, end];
}
