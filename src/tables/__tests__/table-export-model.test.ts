import { describe, expect, it } from "vitest";
import type { TableColumns } from "@vantrel/plinthkit";
import { buildGenericTable, normaliseExportValue } from "../table-export-model";

type Row = Record<string, unknown>;
const some = (value: unknown) => ({ variant: "Some", value });
const none = { variant: "None" };

describe("buildGenericTable", () => {
  it("exports quantity wire values as 64-bit integers of kind Quantity", () => {
    const columns: TableColumns<Row> = { qty: { title: "Quantità", data: "qty" } };
    const rows: Row[] = [
      { qty: { upper: 0xffffffff, lower: 0xfffffffe } },
      { qty: { upper: 1, lower: 0 } },
      { qty: null },
    ];
    const table = buildGenericTable("Giacenze", rows, columns, [{ key: "qty" }]);
    expect(table.name).toBe("Giacenze");
    expect(table.columns[0]).toMatchObject({
      name: "Quantità",
      kind: { variant: "Quantity" },
      strings: [],
      numbers: [],
    });
    expect(table.columns[0]?.quantities).toEqual([some(-2n), some(2n ** 32n), none]);
  });

  it("infers the kind from the first non-null value", () => {
    const columns: TableColumns<Row> = {
      price: { title: "Prezzo", data: "price" },
      ok: { title: "Ok", text: (row) => row.ok },
      label: { title: "Etichetta", data: "label", exportData: (row) => [row.label, null, "!"] },
      money: { title: "Importo", data: "price", exportKind: "money" },
    };
    const rows: Row[] = [
      { price: null, ok: true, label: "a" },
      { price: 3.5, ok: false, label: "b" },
    ];
    const display = [{ key: "price" }, { key: "ok" }, { key: "label" }, { key: "money" }];
    const [price, ok, label, money] = buildGenericTable("T", rows, columns, display).columns;
    expect(price).toMatchObject({ kind: { variant: "Number" }, numbers: [none, some(3.5)] });
    expect(ok).toMatchObject({ kind: { variant: "Boolean" }, booleans: [some(true), some(false)] });
    expect(label).toMatchObject({ kind: { variant: "String" }, strings: [some("a!"), some("b!")] });
    expect(money).toMatchObject({ kind: { variant: "Money" }, numbers: [none, some(3.5)] });
  });

  it("skips hidden, missing and non-exported columns", () => {
    const columns: TableColumns<Row> = {
      a: { title: "A", data: "a" },
      b: { title: "B", data: "b", exportData: false },
    };
    const display = [{ key: "a", hidden: true }, { key: "b" }, { key: "missing" }, { key: "a" }];
    expect(buildGenericTable<Row>("T", [{ a: "x" }], columns, display).columns.map((c) => c.name)).toEqual([
      "A",
    ]);
  });

  it.each<[TableColumns<Row>, Row[], string]>([
    [{ b: { title: "B", data: "b", exportData: false } }, [], "The table has no exportable visible columns"],
    [
      { c: { title: "C", createCell: () => null } },
      [],
      "Component columns require an explicit exportData reader",
    ],
    [
      { s: { title: "S", data: "s", exportKind: "string" } },
      [{ s: 1 }],
      "A string export column contains a non-string value",
    ],
    [
      { n: { title: "N", data: "n" } },
      [{ n: 1 }, { n: Number.NaN }],
      "A numeric export column contains an invalid value",
    ],
    [
      { n: { title: "N", data: "n" } },
      [{ n: 1 }, { n: "x" }],
      "A numeric export column contains an invalid value",
    ],
    [
      { q: { title: "Q", data: "q" } },
      [{ q: 2n ** 64n }],
      "A quantity export column contains an invalid value",
    ],
    [
      { b: { title: "B", data: "b" } },
      [{ b: true }, { b: 0 }],
      "A boolean export column contains a non-boolean value",
    ],
    [
      { o: { title: "O", data: "o" } },
      [{ o: { any: 1 } }],
      "A visible table column has no primitive export value",
    ],
  ])("refuses bad columns %#", (columns, rows, message) => {
    expect(() =>
      buildGenericTable(
        "T",
        rows,
        columns,
        Object.keys(columns).map((key) => ({ key })),
      ),
    ).toThrow(message);
  });

  it.each([
    [new TextEncoder().encode("perché"), "perché"],
    [{ decode: () => "vista" }, "vista"],
    [undefined, null],
  ])("normalises %o", (value, expected) => expect(normaliseExportValue(value)).toBe(expected));

  it("decodes UTF-8 strictly", () => {
    expect(() => normaliseExportValue(new Uint8Array([0xff]))).toThrow();
  });
});
