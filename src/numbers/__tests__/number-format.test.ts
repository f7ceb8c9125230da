import { describe, expect, it } from "vitest";
import { formatMoney, formatNumber, numberFormat } from "../number-format";

describe("number formats", () => {
  it.each([
    [{ maximumFractionDigits: 0 }, 2.5, "2"],
    [{ maximumFractionDigits: 0 }, 3.5, "4"],
    [{ maximumFractionDigits: 0, roundingMode: "halfExpand" } as Intl.NumberFormatOptions, 2.5, "2"],
    [{ maximumFractionDigits: 0, roundingMode: "ceil" } as Intl.NumberFormatOptions, 2.1, "2"],
    [{ maximumFractionDigits: 0, signDisplay: "always" } as Intl.NumberFormatOptions, 2, "+2"],
    [{ maximumFractionDigits: 1 }, -0.04, "0"],
  ])("numberFormat(%j) shows %d as %j", (options, value, text) => {
    expect(numberFormat("it-IT", options).format(value)).toBe(text);
  });

  it("formats Italian numbers and money", () => {
    expect(formatNumber.format(1234567.0625)).toBe("1.234.567,062");
    expect(formatNumber.format(-0.0001)).toBe("0");
    expect(formatMoney(1234.5)).toBe("€ 1.234,50");
    expect(formatMoney(-0.001)).toBe("€ 0,00");
    expect(formatMoney(-12.345)).toBe("€ -12,34");
    expect(formatMoney(0.125)).toBe("€ 0,12");
  });
});
