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
    [packDate(987, 12, 31), "31/12/987"],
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
  ])("has no text for a zero part (%o)", (value, text) => {
    expect(formatDateTime(value)).toBe(text);
    expect(formatDateTimeDate(value)).toBe(text);
    expect(formatDateTimeTime(value)).toBe(text);
    expect(formatDateTime(null)).toBe("");
  });

  it("decodes a value again when the pair changes", () => {
    expect(formatDateTime(dateTime(2025, 7, 14, 9, 5, 7))).toBe("14/07/2025 09:05:07");
    expect(formatDateTime(dateTime(2025, 7, 14, 9, 5, 8))).toBe("14/07/2025 09:05:08");
    expect(formatDateTimeTime(dateTime(2025, 7, 14, 9, 5, 8))).toBe("09:05");
  });
});
