import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { packDate } from "@vantrel/plinthkit";
import { formatDateTime, formatDateTimeDate, formatDateTimeTime, formatPackedDate } from "../temporal";

/** Packs UTC fields into the two words of a date-time. */
function dateTime(year: number, month: number, day: number, hour = 0, minute = 0, second = 0) {
  const low =
    (((year & 63) << 26) | (month << 22) | (day << 17) | (hour << 12) | (minute << 6) | second) >>> 0;
  return { low, high: year >>> 6 };
}

describe("formatPackedDate", () => {
  it.each([
    [packDate(2024, 3, 5), "05/03/2024"],
    // The date inputs' own text, which they read back: four-digit years.
    [packDate(987, 12, 31), "31/12/0987"],
    [packDate(2024, 3, 0), ""],
    [packDate(2024, 0, 5), ""],
    [packDate(0, 3, 5), ""],
    [null, ""],
  ])("%s gives %j", (date, text) => {
    expect(formatPackedDate(date)).toBe(text);
  });
});

/** Runs the block's tests in a fixed zone (Node reads TZ again whenever it changes). */
function inZone(zone: string): void {
  const before = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  });
}

describe("date-time in a UTC+1 zone", () => {
  inZone("Europe/Rome");

  it("shows 31/12/2023 23:30:00 UTC as the next local day", () => {
    const value = dateTime(2023, 12, 31, 23, 30, 0);
    expect(formatDateTimeDate(value)).toBe("01/01/2024");
    expect(formatDateTimeTime(value)).toBe("00:30");
    expect(formatDateTime(value)).toBe("01/01/2024 00:30:00");
  });
});

describe("date-time text", () => {
  inZone("UTC");

  it.each([
    [dateTime(0, 5, 5), ""],
    [dateTime(2024, 0, 5), ""],
    [dateTime(2024, 5, 0), ""],
    // Fields out of range are no value, not another date they would roll over into.
    [dateTime(2024, 13, 1), ""],
    [dateTime(2024, 15, 1), ""],
    [dateTime(2024, 2, 30), ""],
    [dateTime(2023, 2, 29), ""],
    [dateTime(2024, 4, 31), ""],
    [dateTime(2024, 5, 5, 24), ""],
    [dateTime(2024, 5, 5, 31), ""],
    [dateTime(2024, 5, 5, 12, 60), ""],
    [dateTime(2024, 5, 5, 12, 0, 60), ""],
    [dateTime(2024, 5, 5, 12, 0, 63), ""],
  ])("has no text for a zero or out-of-range part (%o)", (value, text) => {
    expect(formatDateTime(value)).toBe(text);
    expect(formatDateTimeDate(value)).toBe(text);
    expect(formatDateTimeTime(value)).toBe(text);
    expect(formatDateTime(null)).toBe("");
  });

  it.each([
    [dateTime(2024, 2, 29, 23, 59, 59), "29/02/2024 23:59:59"],
    [dateTime(2024, 12, 31), "31/12/2024 00:00:00"],
    [dateTime(987, 6, 1, 8), "01/06/0987 08:00:00"],
  ])("shows the last valid value of each field (%o) as %s", (value, text) => {
    expect(formatDateTime(value)).toBe(text);
  });

  it("decodes a value again when the pair changes", () => {
    expect(formatDateTime(dateTime(2025, 7, 14, 9, 5, 7))).toBe("14/07/2025 09:05:07");
    expect(formatDateTime(dateTime(2025, 7, 14, 9, 5, 8))).toBe("14/07/2025 09:05:08");
    expect(formatDateTimeTime(dateTime(2025, 7, 14, 9, 5, 8))).toBe("09:05");
  });
});
