import { describe, expect, it } from "vitest";
import { listingCadenceLabel } from "../listingCadence";

describe("listing cadence", () => {
  it.each([
    [0, "1 mese"],
    [1, "2 mesi"],
    [3, "4 mesi"],
    [4, "6 mesi"],
    [5, "12 mesi"],
    // Outside the six cadences the cadence is empty.
    [6, ""],
    [-1, ""],
    [2.5, ""],
    [Number.NaN, ""],
  ])("payment frequency %d shows %j", (frequency, label) => {
    expect(listingCadenceLabel(frequency)).toBe(label);
  });
});
