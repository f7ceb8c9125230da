import { createRoot } from "solid-js";
import { beforeAll, describe, expect, it } from "vitest";
import type { SplitInt64 } from "@vantrel/plinthkit";
import { setQuantityPrecision } from "../../numbers/quantity";
import { createTotals, sumQuantities } from "../table-totals";

function split(value: bigint): SplitInt64 {
  const bits = BigInt.asUintN(64, value);
  return { upper: Number(bits >> 32n), lower: Number(bits & 0xffffffffn) };
}

const list = <T>(rows: T[]) => ({ length: rows.length, get: (i: number) => rows[i] as T });

describe("createTotals", () => {
  beforeAll(() => setQuantityPrecision(0, 0));

  it.each([
    [[2n ** 53n, 1n, 1n]],
    [[2n ** 62n, 2n ** 62n - 1n, -5n, 3n]],
    [[-(2n ** 63n), 2n ** 62n, 7n]],
    [Array.from({ length: 3000 }, (_, i) => (2n ** 52n + BigInt(i)) * (i % 2 ? -1n : 1n) + 2n ** 51n)],
  ])("sums quantities exactly beyond 2^53 (%#)", (values) => {
    const expected = values.reduce((a, b) => a + b, 0n);
    expect(sumQuantities(values.map(split))).toBe(BigInt.asIntN(64, expected));
  });

  it("keeps sums, groups sorted by key and quantity groups across batches", () => {
    createRoot((dispose) => {
      type Row = { group: string; amount: number; qty: SplitInt64 };
      const totals = createTotals<Row>();
      const amount = totals((row) => row.amount);
      const byGroup = totals.groupBy(
        "Importo",
        (row) => row.group,
        (row) => row.amount,
      );
      const quantities = totals.quantitiesBy(
        "Qtà",
        (row) => row.group,
        (row) => row.qty,
      );
      const big = 2n ** 53n + 1n;
      totals.append(list([{ group: "b", amount: 1.5, qty: split(big) }]));
      totals.append(
        list([
          { group: "a", amount: 2, qty: split(1n) },
          { group: "b", amount: 3, qty: split(big) },
        ]),
      );
      expect(amount()).toBe(6.5);
      expect(byGroup().map(([label, value, group]) => [label, value(), group])).toEqual([
        ["Importo", 2, "a"],
        ["Importo", 4.5, "b"],
      ]);
      expect(quantities().map(([, value]) => value())).toEqual(["1", (2n * big).toLocaleString("it-IT")]);
      totals.reset();
      expect([amount(), byGroup().length]).toEqual([0, 0]);
      expect(totals.hasTotals()).toBe(true);
      dispose();
    });
  });
});
