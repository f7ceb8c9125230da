import type { OptionalDateView } from "../../tavix-api/types";
import { formatPackedDate } from "../../tavix/temporal";

/** A packed date as a list shows it: empty for 0 (no date). */
export const dateText = (date: number): string => (date === 0 ? "" : formatPackedDate(date));

/** An optional date: empty for None. */
export const optionalDateText = (date: OptionalDateView): string =>
  date.variant === "Some" && date.value !== undefined ? dateText(date.value) : "";

export const sorted = { sortable: true, resizable: true } as const;
