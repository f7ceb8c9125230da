import { describe, expect, it } from "vitest";
import { createComputed, createRoot } from "solid-js";
import { createDateRange, dateRangeArgument, sameDateRange, type DateRangeValue } from "../dateRange";

const MAY_1 = 1_036_386;
const MAY_9 = 1_036_394;

describe("date ranges", () => {
  it.each<[string, DateRangeValue, DateRangeValue, boolean]>([
    ["a new array with the same dates", [MAY_1, MAY_9], [MAY_1, MAY_9], true],
    ["both ends open", [null, null], [null, null], true],
    ["another end", [MAY_1, MAY_9], [MAY_1, null], false],
    ["the ends swapped", [MAY_1, MAY_9], [MAY_9, MAY_1], false],
    ["an open start against a date", [null, MAY_9], [MAY_1, MAY_9], false],
  ])("%s: same = %s", (_name, a, b, same) => {
    expect(sameDateRange(a, b)).toBe(same);
  });

  it("does not wake its readers when the same range is set again, and does when it changes", () => {
    createRoot((dispose) => {
      const [range, setRange] = createDateRange([MAY_1, null]);
      const seen: DateRangeValue[] = [];
      createComputed(() => seen.push(range()));
      setRange([MAY_1, null]);
      setRange([MAY_1, MAY_9]);
      setRange([MAY_1, MAY_9]);
      expect(seen).toEqual([
        [MAY_1, null],
        [MAY_1, MAY_9],
      ]);
      dispose();
    });
  });

  it("becomes the wire range with open ends as None", () => {
    expect(dateRangeArgument([null, MAY_9])).toEqual({
      from: { variant: "None" },
      to: { variant: "Some", value: MAY_9 },
    });
  });
});
