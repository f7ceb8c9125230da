import { beforeEach, describe, expect, it } from "vitest";
import {
  divideRoundHalfEven,
  formatQuantity,
  isQuantityZero,
  maxQuantity,
  multiplyQuantities,
  parseQuantity,
  quantityCodec,
  quantityDisplayScale,
  quantityFromNumber,
  quantityScale,
  quantityToBigInt,
  quantityToNumber,
  setQuantityPrecision,
} from "../quantity";

describe("before the session's precision", () => {
  it("every scaled operation throws", async () => {
    setQuantityPrecision(3, 2);
    // A second instance of the module, whose precision has never been set.
    // @ts-expect-error the query suffix is resolved by the test runner, not by the type checker
    const fresh = (await import("../quantity?unset")) as typeof import("../quantity");
    const message = "Precisione quantità non ricevuta dal server";
    expect(() => fresh.formatQuantity(1n)).toThrow(new Error(message));
    expect(() => fresh.quantityScale()).toThrow(new Error(message));
    expect(() => fresh.parseQuantity("1")).toThrow(new Error(message));
    expect(() => fresh.quantityFromNumber(1)).toThrow(new Error(message));
    expect(() => fresh.multiplyQuantities(1n, 1n)).toThrow(new Error(message));
    expect(() => fresh.quantityDisplayScale()).toThrow(
      new Error("Precisione visualizzata non ricevuta dal server"),
    );
  });
});

describe("quantities at scale 3, display 2", () => {
  beforeEach(() => setQuantityPrecision(3, 2));

  it("keeps the scales", () => {
    expect([quantityScale(), quantityDisplayScale()]).toEqual([3, 2]);
  });

  it.each([
    [1234567n, "1.234,57"],
    [1005n, "1,00"],
    [1015n, "1,02"],
    [-4n, "0,00"],
    [-1234567n, "-1.234,57"],
    [maxQuantity, "9.223.372.036.854.775,81"],
    [{ upper: 0, lower: 1015 }, "1,02"],
    [{ upper: 4294967295, lower: 4294967295 - 1014 }, "-1,02"],
  ])("shows %s as %j", (quantity, text) => {
    expect(formatQuantity(quantity)).toBe(text);
  });

  it.each([
    ["1.234,5678", 1234568n],
    ["1234,5", 1234500n],
    ["-0,0005", 0n],
    ["0,0015", 2n],
    ["9.223.372.036.854.775,807", maxQuantity],
    ["  ", null],
  ])("parses %j as %s", (text, quantity) => {
    expect(parseQuantity(text)).toBe(quantity);
  });

  it.each([
    ["9.223.372.036.854.775,808", RangeError, "Quantità fuori intervallo"],
    ["1.5", SyntaxError, "Invalid digit grouping"],
    ["1,2,3", SyntaxError, "Invalid decimal number"],
  ])("refuses %j", (text, type, message) => {
    expect(() => parseQuantity(text)).toThrow(new type(message));
  });

  it.each([
    [0.0025, 2n],
    [0.0035, 4n],
    [1e-7, 0n],
    [-2.5e-6, 0n],
    [12.3456, 12346n],
    [-0, 0n],
    [1e15, 1000000000000000000n],
    [Number.MAX_SAFE_INTEGER, 9007199254740991000n],
  ])("takes the number %d as %s", (value, quantity) => {
    expect(quantityFromNumber(value)).toBe(quantity);
  });

  it.each([Number.NaN, Number.POSITIVE_INFINITY, 2 ** 53, -1e300])("refuses the number %d", (value) => {
    expect(() => quantityFromNumber(value)).toThrow(
      new RangeError("Use a text cell for quantities outside the exact numeric range"),
    );
  });

  it("multiplies at the scale, half to even, within range", () => {
    expect(multiplyQuantities(1500n, 2000n)).toBe(3000n);
    expect(multiplyQuantities(1500n, 1n)).toBe(2n);
    expect(multiplyQuantities(2500n, 1n)).toBe(2n);
    expect(multiplyQuantities({ upper: 4294967295, lower: 4294965296 }, 1500n)).toBe(-3000n);
    expect(() => multiplyQuantities(maxQuantity, 2000n)).toThrow(new RangeError("Quantità fuori intervallo"));
  });

  it("converts to numbers and big integers", () => {
    expect(quantityToNumber(1500n)).toBe(1.5);
    expect(quantityToBigInt({ upper: 2147483648, lower: 0 })).toBe(-9223372036854775808n);
    expect(quantityToBigInt({ upper: 1, lower: 4294967295 })).toBe(8589934591n);
    expect([
      isQuantityZero(0n),
      isQuantityZero({ upper: 0, lower: 0 }),
      isQuantityZero({ upper: 1, lower: 0 }),
    ]).toEqual([true, true, false]);
  });
});

describe("precision and arithmetic", () => {
  it.each([
    [-1, 2, "Precisione quantità non valida"],
    [9, 2, "Precisione quantità non valida"],
    [1.5, 2, "Precisione quantità non valida"],
    [3, 9, "Precisione visualizzata non valida"],
    [3, Number.NaN, "Precisione visualizzata non valida"],
  ])("refuses scales %d and %d", (scale, display, message) => {
    expect(() => setQuantityPrecision(scale, display)).toThrow(new RangeError(message));
  });

  it("uses display scales above the scale", () => {
    setQuantityPrecision(0, 2);
    expect(formatQuantity(1234n)).toBe("1.234,00");
    setQuantityPrecision(8, 8);
    expect(formatQuantity(1n)).toBe("0,00000001");
  });

  it.each([
    [5n, 2n, 2n],
    [7n, 2n, 4n],
    [-5n, 2n, -2n],
    [-7n, 2n, -4n],
    [5n, -2n, -2n],
    [7n, 3n, 2n],
    [8n, 3n, 3n],
    [0n, -3n, 0n],
  ])("%s / %s rounds to %s", (a, b, quotient) => {
    expect(divideRoundHalfEven(a, b)).toBe(quotient);
  });

  it("refuses division by zero and out-of-range text", () => {
    expect(() => divideRoundHalfEven(1n, 0n)).toThrow(new RangeError("Divisione per zero"));
    expect(() => quantityCodec.fromIntegerString("-9223372036854775809")).toThrow(
      new RangeError("Quantità fuori intervallo"),
    );
    expect(quantityCodec.fromIntegerString("-9223372036854775808")).toBe(-maxQuantity - 1n);
  });
});
