import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { decimalToIntegerText, rescaleIntegerText } from "../decimal-text";
import { bigintCodec, splitI64Codec } from "../fixed-decimal-codec";
import { createFixedDecimalFormatter, parseFixedDecimal } from "../fixed-decimal-formatter";

describe("decimal text at a scale", () => {
  it.each([
    ["12.345", 2, "1234"],
    ["12.355", 2, "1236"],
    ["12.3451", 2, "1235"],
    ["0.5", 0, "0"],
    ["1.5", 0, "2"],
    ["2.5", 0, "2"],
    ["-2.5", 0, "-2"],
    ["-0.4", 0, "0"],
    ["-0", 2, "0"],
    ["9.995", 2, "1000"],
    ["5.", 1, "50"],
    [".5", 1, "5"],
    ["+007.10", 3, "7100"],
    ["  -3  ", 0, "-3"],
    ["1", 100, "1" + "0".repeat(100)],
  ])("%j at scale %i is %s", (text, scale, expected) => {
    expect(decimalToIntegerText(text, scale)).toBe(expected);
  });

  it.each([".", "", "-", "1.2.3", "1,5", "1e5", "- 1", "0x10", "١"])("refuses %j", (text) => {
    expect(() => decimalToIntegerText(text, 2)).toThrow(new SyntaxError("Invalid decimal number"));
  });

  it.each([-1, 101, 1.5, Number.NaN])("refuses the scale %d", (scale) => {
    expect(() => decimalToIntegerText("1", scale)).toThrow(
      new RangeError("Decimal scale must be an integer from 0 to 100"),
    );
  });

  it.each([
    ["12345", 4, 2, "123"],
    ["12355", 4, 2, "124"],
    ["12250", 4, 2, "122"],
    ["-50", 4, 2, "0"],
    ["-51", 4, 2, "-1"],
    ["7", 0, 3, "7000"],
    ["0", 0, 5, "0"],
    ["99999", 3, 0, "100"],
  ])("rescales %s from %i to %i as %s", (text, from, to, expected) => {
    expect(rescaleIntegerText(text, from, to)).toBe(expected);
  });

  it("parses with a codec", () => {
    expect(parseFixedDecimal("-1.25", 2)).toBe(-125n);
    expect(parseFixedDecimal("-1.25", 2, splitI64Codec)).toEqual({ upper: 4294967295, lower: 4294967171 });
  });
});

describe("splitI64Codec", () => {
  it.each([
    [{ upper: 0, lower: 0 }, "0"],
    [{ upper: 0, lower: 4294967295 }, "4294967295"],
    [{ upper: 1, lower: 0 }, "4294967296"],
    [{ upper: 4294967295, lower: 4294967295 }, "-1"],
    [{ upper: 4294967295, lower: 0 }, "-4294967296"],
    [{ upper: 2147483647, lower: 4294967295 }, "9223372036854775807"],
    [{ upper: 2147483648, lower: 0 }, "-9223372036854775808"],
    [{ upper: 2147483648, lower: 1 }, "-9223372036854775807"],
    [{ upper: 232, lower: 3567587328 }, "1000000000000"],
  ])("%j is %s both ways", (split, text) => {
    expect(splitI64Codec.toIntegerString(split)).toBe(text);
    expect(splitI64Codec.fromIntegerString(text)).toEqual(split);
  });

  it("agrees with big integers across the range", () => {
    for (const value of [
      1n,
      999999n,
      1000000n,
      123456789012345678n,
      -987654321987654321n,
      (1n << 53n) + 1n,
    ]) {
      const upper = Number((BigInt.asUintN(64, value) >> 32n) & 0xffffffffn);
      const lower = Number(BigInt.asUintN(64, value) & 0xffffffffn);
      expect(splitI64Codec.toIntegerString({ upper, lower })).toBe(value.toString());
      expect(splitI64Codec.fromIntegerString(value.toString())).toEqual({ upper, lower });
    }
  });

  it.each(["9223372036854775808", "-9223372036854775809", "10000000000000000000", "01", "abc", ""])(
    "refuses %j",
    (text) => {
      expect(() => splitI64Codec.fromIntegerString(text)).toThrow(
        new RangeError("Decimal value exceeds the integer storage range"),
      );
    },
  );
});

describe("formatter", () => {
  const it2 = createFixedDecimalFormatter(2, "it-IT");
  const it42 = createFixedDecimalFormatter(4, "it-IT", bigintCodec, { displayScale: 2 });

  it.each([
    ["2/2", 123456n, "1.234,56", "1234,56"],
    ["2/2", 99999n, "999,99", "999,99"],
    ["2/2", 100000n, "1.000,00", "1000,00"],
    ["2/2", -5n, "-0,05", "-0,05"],
    ["2/2", 0n, "0,00", "0,00"],
    ["2/2", -123456789012n, "-1.234.567.890,12", "-1234567890,12"],
    ["4/2", 12345n, "1,23", "1,23"],
    ["4/2", 12355n, "1,24", "1,24"],
    ["4/2", 12350n, "1,24", "1,24"],
    ["4/2", 12250n, "1,22", "1,22"],
    ["4/2", -50n, "0,00", "0,00"],
    ["4/2", 9223372036854775807n, "922.337.203.685.477,58", "922337203685477,58"],
    ["4/2", -9223372036854775808n, "-922.337.203.685.477,58", "-922337203685477,58"],
  ])("scales %s: %s shows %j and edits as %j", (scales, value, shown, edited) => {
    const formatter = scales === "2/2" ? it2 : it42;
    expect(formatter.format(value)).toBe(shown);
    expect(formatter.edit(value)).toBe(edited);
  });

  it.each([
    ["1.234,5", 12345000n],
    ["1234,567", 12345700n],
    ["0,005", 0n],
    ["0,015", 200n],
    [",5", 5000n],
    ["5,", 50000n],
    ["+3", 30000n],
    ["-1.000", -10000000n],
    ["-0,001", 0n],
    ["  12  ", 120000n],
  ])("parses %j at scale 4, display 2, as %s", (text, expected) => {
    expect(it42.parse(text)).toBe(expected);
  });

  it.each([
    ["1.5", "Invalid digit grouping"],
    ["1234.567,1", "Invalid digit grouping"],
    ["12.34.567,1", "Invalid digit grouping"],
    ["1..234", "Invalid digit grouping"],
    ["1,2,3", "Invalid decimal number"],
    [",", "Invalid decimal number"],
    ["12a", "Invalid decimal number"],
  ])("refuses %j with %j", (text, message) => {
    expect(() => it42.parse(text)).toThrow(new SyntaxError(message));
  });

  it.each(["", "   "])("gives null for %j", (text) => {
    expect(it42.parse(text)).toBeNull();
  });

  it("keeps the codec's range error", () => {
    const split = createFixedDecimalFormatter(0, "it-IT", splitI64Codec);
    expect(split.parse("9.223.372.036.854.775.807")).toEqual({ upper: 2147483647, lower: 4294967295 });
    expect(() => split.parse("9.223.372.036.854.775.808")).toThrow(RangeError);
  });

  it("formats split values and other locales", () => {
    const split = createFixedDecimalFormatter(3, "it-IT", splitI64Codec, { displayScale: 2 });
    expect(split.format({ upper: 4294967295, lower: 4294967295 - 1004 })).toBe("-1,00");
    const us = createFixedDecimalFormatter(2);
    expect(us.format(123456789n)).toBe("1,234,567.89");
    expect(us.parse("1,234.5")).toBe(123450n);
    expect(createFixedDecimalFormatter(0, "en-IN").format(1234567n)).toBe("12,34,567");
    expect(createFixedDecimalFormatter(0, "en-IN").parse("12,34,567")).toBe(1234567n);
    expect(createFixedDecimalFormatter(2, "it-IT", bigintCodec, { useGrouping: false }).format(123456n)).toBe(
      "1234,56",
    );
  });

  it("localizes digits both ways", () => {
    const arabic = createFixedDecimalFormatter(1, "ar-EG");
    const shown = arabic.format(-12345n);
    expect(shown).not.toMatch(/[0-9]/);
    expect(arabic.parse(shown)).toBe(-12345n);
    expect(arabic.parse(arabic.edit(-12345n))).toBe(-12345n);
  });

  it("returns one formatter per argument set", () => {
    expect(createFixedDecimalFormatter(2, "it-IT")).toBe(it2);
    expect(createFixedDecimalFormatter(2, "it-IT", bigintCodec, { displayScale: 2, useGrouping: true })).toBe(
      it2,
    );
    expect(createFixedDecimalFormatter(2, "it-IT", splitI64Codec)).not.toBe(it2);
    expect(() => createFixedDecimalFormatter(2, "it-IT", bigintCodec, { displayScale: 101 })).toThrow(
      RangeError,
    );
  });
});

describe("round trips", () => {
  it("gives back every 64-bit value through format, edit and parse", () => {
    fc.assert(
      fc.property(
        fc.bigInt({ min: -(2n ** 63n), max: 2n ** 63n - 1n }),
        fc.integer({ min: 0, max: 8 }),
        fc.constantFrom("it-IT", "en-US", "en-IN"),
        (value, scale, locale) => {
          const big = createFixedDecimalFormatter(scale, locale);
          const split = createFixedDecimalFormatter(scale, locale, splitI64Codec);
          const words = splitI64Codec.fromIntegerString(value.toString());
          expect(big.parse(big.format(value))).toBe(value);
          expect(big.parse(big.edit(value))).toBe(value);
          expect(split.format(words)).toBe(big.format(value));
          expect(split.parse(split.format(words))).toEqual(words);
        },
      ),
    );
  });
});
