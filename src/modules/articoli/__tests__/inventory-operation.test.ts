import { describe, expect, it } from "vitest";
import {
  dateOfTime,
  MODULE_UNAVAILABLE_TEXT,
  moneyText,
  normaliseOperationKey,
  onDemandModule,
  operationKeyOfRow,
  operationKeyText,
  operationKindLabel,
  quantityText,
  UNKNOWN_OPERATION_KIND,
  unitCostText,
} from "../inventory-operation";

/** The two words of a stored time: the UTC fields packed as the server writes them. */
function time(year: number, month: number, day: number, hour = 0, minute = 0) {
  const low = (((year & 63) << 26) | (month << 22) | (day << 17) | (hour << 12) | (minute << 6)) >>> 0;
  return { low, high: year >>> 6 };
}

describe("the key of a movement row", () => {
  it.each([
    [{ operation_kind: 4, operation_id_high: 0, operation_id_low: 77 }, "Production:77", "Produzione"],
    [
      { operation_kind: 2, operation_id_high: 1, operation_id_low: 5 },
      "ManualAdjustment:4294967301",
      "Rettifica manuale",
    ],
    // Both words are read unsigned, even when a view hands them out as negative numbers.
    [
      { operation_kind: 1, operation_id_high: -1, operation_id_low: -1 },
      "SupplierReceipt:18446744073709551615",
      "Carico ordine a fornitore",
    ],
    [{ operation_kind: 6, operation_id_high: 0, operation_id_low: 0 }, "LocationTransfer:0", "Spostamento"],
  ])("%o is %s", (row, text, label) => {
    const key = operationKeyOfRow(row);
    expect(operationKeyText(key)).toBe(text);
    expect(operationKindLabel(key)).toBe(label);
  });

  it.each([0, 7, 1.5])("refuses kind %s", (kind) => {
    expect(() =>
      operationKeyOfRow({ operation_kind: kind, operation_id_high: 0, operation_id_low: 1 }),
    ).toThrow(UNKNOWN_OPERATION_KIND);
  });
});

describe("a key read from the wire", () => {
  it("is copied into a plain key", () => {
    const view = { id: 9n, kind: { variant: "AutomaticAdjustment", value: undefined, extra: 1 } };
    expect(normaliseOperationKey(view)).toEqual({ id: 9n, kind: { variant: "AutomaticAdjustment" } });
  });

  it("refuses the kind this client cannot name", () => {
    expect(() => normaliseOperationKey({ id: 1n, kind: { variant: "Unknown" } })).toThrow(
      UNKNOWN_OPERATION_KIND,
    );
    expect(() => operationKindLabel({ id: 1n, kind: { variant: "Unknown" } })).toThrow(
      UNKNOWN_OPERATION_KIND,
    );
  });
});

describe("the texts of an operation's values", () => {
  it.each([
    [1250n, "€ 12,5"],
    [1200n, "€ 12"],
    [0n, "€ 0"],
    [123405n, "€ 1.234,05"],
    [-5n, "€ -0,05"],
  ])("money %s at scale 2 is %s", (value, text) => {
    expect(moneyText(value, 2)).toBe(text);
  });

  it.each([
    [1000n, 3n, 0, "€ 3,33"],
    [-1000n, 3n, 0, "€ 3,33"],
    // Half a cent rounds to the even cent: 5 cents over 2 units is 2,5 cents, 7 over 2 is 3,5.
    [5n, 2000n, 3, "€ 0,02"],
    [7n, 2000n, 3, "€ 0,04"],
    [1000n, 0n, 0, ""],
  ])("unit cost of %s over %s at quantity scale %s", (value, quantity, scale, text) => {
    expect(unitCostText(value, quantity, scale, 2)).toBe(text);
  });

  it("shows a quantity at its own scale to the display scale asked", () => {
    expect(quantityText(1234567n, 3, 2)).toBe("1.234,57");
    expect(quantityText(-5n, 0, 0)).toBe("-5");
  });

  it("dates a time by its stored fields, whatever the local time zone", () => {
    expect(dateOfTime(time(2026, 12, 31, 23, 30))).toBe("31/12/2026");
    expect(dateOfTime(time(2025, 1, 1))).toBe("01/01/2025");
  });
});

describe("a module fetched on demand", () => {
  it("is fetched once, and after a refused fetch says so and fetches again on the next use", async () => {
    const answers = [
      Promise.reject(new TypeError("Failed to fetch dynamically imported module")),
      Promise.resolve({ name: "modulo" }),
    ];
    let fetched = 0;
    const load = onDemandModule(() => answers[fetched++] ?? Promise.reject(new Error("asked again")));
    await expect(load()).rejects.toThrow(MODULE_UNAVAILABLE_TEXT);
    expect(await load()).toEqual({ name: "modulo" });
    expect(await load()).toEqual({ name: "modulo" });
    expect(fetched).toBe(2);
  });
});
