import { afterEach, describe, expect, it, vi } from "vitest";
import {
  daysInMonth,
  isPackedDateEmpty,
  packDate,
  packedDateDay,
  packedDateMonth,
  packedDateYear,
  packedToday,
  weekdayOf,
} from "../packed-date";

describe("packed dates", () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    [2025, 12, 31, (2025 << 9) | (12 << 5) | 31],
    [4095, 15, 31, 2097151],
    [1, 1, 1, 545],
  ])("packs %i-%i-%i and unpacks it", (year, month, day, packed) => {
    expect(packDate(year, month, day)).toBe(packed);
    expect([packedDateYear(packed), packedDateMonth(packed), packedDateDay(packed)]).toEqual([
      year,
      month,
      day,
    ]);
  });

  it("keeps only the low bits of each part", () => {
    expect(packDate(4096 + 2025, 3, 7)).toBe(packDate(2025, 3, 7));
  });

  it.each([
    [packDate(0, 1, 1), true],
    [packDate(2025, 0, 1), true],
    [packDate(2025, 1, 0), true],
    [null, true],
    [undefined, true],
    [packDate(2025, 1, 1), false],
  ])("%s is empty: %s", (packed, empty) => {
    expect(isPackedDateEmpty(packed)).toBe(empty);
  });

  it.each([
    // year, month, days, weekday of the 1st
    [2024, 2, 29, 4],
    [2023, 2, 28, 3],
    [1900, 2, 28, 4],
    [0, 2, 29, 2],
    [99, 12, 31, 2],
    [4095, 12, 31, 4],
  ])("%i-%i has %i days and starts on weekday %i", (year, month, days, weekday) => {
    expect(daysInMonth(year, month)).toBe(days);
    expect(weekdayOf(year, month, 1)).toBe(weekday);
  });

  it("packs today's local date", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2025, 2, 7, 23, 59));
    expect(packedToday()).toBe(packDate(2025, 3, 7));
  });
});
