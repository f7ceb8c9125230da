import { describe, expect, it } from "vitest";
import { formatTotalCost, formatUnitCost } from "../Inventario";

describe("the inventory report's costs", () => {
  it.each([
    [formatUnitCost, 1.234567, "1,23457"],
    [formatUnitCost, 0, "0,00000"],
    // Four-digit amounts are grouped too.
    [formatTotalCost, 1234.5, "1.234,50"],
    [formatTotalCost, -1234567.891, "-1.234.567,89"],
  ])("%#: %s is %s", (format, value, text) => {
    expect(format(value)).toBe(text);
  });
});
