import { describe, expect, it } from "vitest";
import { read as readWorkbook, utils, write } from "@e965/xlsx";
import {
  emptyStockCountRow,
  locationHeaderLookup,
  quantityAt,
  stockCountAdjustments,
  stockCountRowsOf,
  type StockCountRow,
  type VisibleLocation,
} from "../LocationQuantitiesField";
import { stockCountIsValid } from "../StockAdjustmentGrid";
import { readStockFile, type StockFileContext, type StockFileResult } from "../stockFileReader";
import { rowsOfResult } from "../stockFileReading";
import { passwordProtectedWorkbook } from "./workbookFixtures";

const MAGAZZINO: VisibleLocation = { id: 3, label: "Magazzino" };
const ESTERNO: VisibleLocation = { id: 7, label: "Esterno" };
const locations = [MAGAZZINO, ESTERNO];
const context: StockFileContext = {
  quantityScale: 3,
  locations,
  articles: [
    [10, "A1"],
    [11, "b2"],
    [12, "123"],
    // Two codes that normalise alike: the later row wins.
    [13, " C3"],
    [14, "c3 "],
    [15, "Àb1"],
  ],
};

type Cell = string | number | boolean | null;

function workbook(rows: Cell[][], bookType: "xlsx" | "xls" = "xlsx"): Uint8Array {
  const book = utils.book_new();
  utils.book_append_sheet(book, utils.aoa_to_sheet(rows), "Conteggio");
  utils.book_append_sheet(book, utils.aoa_to_sheet([["ignored"]]), "Altro");
  return new Uint8Array(write(book, { type: "array", bookType }) as ArrayBuffer);
}
const csv = (text: string): Uint8Array => new TextEncoder().encode(text);

/** The read rows as [article, count at 3, count at 7], or the message. */
function outcome(result: StockFileResult): string | [number | null, bigint, bigint][] {
  if (!result.ok) return result.message;
  return rowsOfResult(result, locations).map((row) => [
    row.article_id,
    quantityAt(row, 3),
    quantityAt(row, 7),
  ]);
}
const read = (bytes: Uint8Array, given: StockFileContext = context) => outcome(readStockFile(bytes, given));

const HEADER = "Il file deve avere una riga per articolo e una colonna per ogni ubicazione visibile";

describe("reading a stock count file", () => {
  it.each<[string, Uint8Array, ReturnType<typeof read>]>([
    [
      "headers by label with id and by id, the first in any case",
      workbook([
        ["CODICE", "Magazzino [3]", "7"],
        ["A1", 1.5, 2],
        ["B2", "", null],
      ]),
      [
        [10, 1500n, 2000n],
        [11, 0n, 0n],
      ],
    ],
    [
      "columns in another order than the locations",
      workbook([
        ["Codice", "Esterno", "Magazzino"],
        ["a1", 4, 5],
      ]),
      [[10, 5000n, 4000n]],
    ],
    [
      "a numeric code cell as its decimal text, codes trimmed, the later of two alike codes",
      workbook([
        ["Codice", "Magazzino", "Esterno"],
        [123, 1, 0],
        ["  c3", 0, 1],
      ]),
      [
        [12, 1000n, 0n],
        [14, 0n, 1000n],
      ],
    ],
    [
      "Italian text quantities in a semicolon CSV stay texts",
      csv("Codice;Magazzino;Esterno\nA1;1,5;1.234,25\n"),
      [[10, 1500n, 1234250n]],
    ],
    [
      // Beyond the largest quantity: the grid's check refuses it at save, not the reading.
      "whole texts with blanks and leading zeros, and one of twenty digits",
      csv("Codice;Magazzino;Esterno\nA1; 007 ;99999999999999999999\n"),
      [[10, 7000n, 99999999999999999999000n]],
    ],
    [
      "a UTF-8 CSV with a byte-order mark",
      new Uint8Array([0xef, 0xbb, 0xbf, ...csv("Codice,Magazzino,Esterno\r\nA1,2,3\r\n")]),
      [[10, 2000n, 3000n]],
    ],
    [
      "accented codes in UTF-8",
      csv("Codice;Magazzino;Esterno\nàB1;1;0\nA1;2;0\n"),
      [
        [15, 1000n, 0n],
        [10, 2000n, 0n],
      ],
    ],
    [
      "an accented code in the Windows code page",
      new Uint8Array([...csv("Codice;Magazzino;Esterno\n"), 0xe0, ...csv("B1;3;0\n")]),
      [[15, 3000n, 0n]],
    ],
    [
      "an xls workbook",
      workbook(
        [
          ["Codice", "Magazzino", "Esterno"],
          ["b2", 7, 8],
        ],
        "xls",
      ),
      [[11, 7000n, 8000n]],
    ],
    ["only a header", workbook([["Codice", "Magazzino", "Esterno"]]), []],
  ])("reads %s", (_, bytes, expected) => {
    expect(read(bytes)).toEqual(expected);
  });

  it.each<[string, Uint8Array, string]>([
    [
      "a numeric header cell",
      workbook([
        ["Codice", "Magazzino", 7],
        ["A1", 1, 1],
      ]),
      HEADER,
    ],
    ["a column too many", workbook([["Codice", "Magazzino", "Esterno", "3"]]), HEADER],
    ["a column too few", workbook([["Codice", "Magazzino"]]), HEADER],
    ["a first cell other than Codice", workbook([["Articolo", "Magazzino", "Esterno"]]), HEADER],
    ["an empty sheet", workbook([]), HEADER],
    [
      "an unknown location",
      workbook([["Codice", "Magazzino", "Cantina"]]),
      "Ubicazione non riconosciuta: Cantina",
    ],
    [
      "a header that names an object's prototype",
      csv("Codice;Magazzino;__proto__\n"),
      "Ubicazione non riconosciuta: __proto__",
    ],
    [
      "one location twice",
      workbook([["Codice", "Magazzino", "3"]]),
      "Il file contiene ubicazioni duplicate o mancanti",
    ],
    [
      "an unknown code in the second data row",
      workbook([
        ["Codice", "Magazzino", "Esterno"],
        ["A1", 1, 1],
        ["X1", 1, 1],
      ]),
      "Articolo non trovato alla riga 3: X1",
    ],
    [
      "an article twice",
      workbook([
        ["Codice", "Magazzino", "Esterno"],
        ["A1", 1, 1],
        [" a1", 1, 1],
      ]),
      "Articolo duplicato alla riga 3: a1",
    ],
    [
      "a negative count",
      workbook([["Codice", "Magazzino", "Esterno"], ["A1"], ["B2"], ["123", 0, -1]]),
      "Quantità non valida alla riga 4, colonna Esterno",
    ],
    [
      "a text that is not a number",
      csv("Codice;Magazzino;Esterno\nA1;;\nB2;;\n123;1;abc\n"),
      "Quantità non valida alla riga 4, colonna Esterno",
    ],
    [
      "a boolean count",
      workbook([
        ["Codice", "Magazzino", "Esterno"],
        ["A1", true, 1],
      ]),
      "Quantità non valida alla riga 2, colonna Magazzino",
    ],
    [
      "a number beyond the exact range",
      workbook([
        ["Codice", "Magazzino", "Esterno"],
        ["A1", 2 ** 60, 1],
      ]),
      "Quantità non valida alla riga 2, colonna Magazzino",
    ],
    [
      // The sheet's own row number: the blank row before it is counted.
      "a bad row after a blank one",
      csv("Codice;Magazzino;Esterno\nA1;1;1\n\nX9;1;1\n"),
      "Articolo non trovato alla riga 4: X9",
    ],
    [
      "random bytes",
      new Uint8Array(Array.from({ length: 4096 }, (_, i) => (i * 7919 + 13) % 256)),
      "File non valido",
    ],
    [
      "a PNG renamed",
      new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]),
      "File non valido",
    ],
    ["a truncated zip", workbook([["Codice", "Magazzino", "Esterno"]]).slice(0, 400), "File non valido"],
    ["a password-protected workbook", passwordProtectedWorkbook(), "File non valido"],
  ])("refuses %s", (_, bytes, message) => {
    expect(read(bytes)).toBe(message);
  });

  it("shows none of SheetJS's own English", () => {
    expect(() => readWorkbook(passwordProtectedWorkbook(), { type: "array" })).toThrow("password-protected");
    expect(read(passwordProtectedWorkbook())).toBe("File non valido");
  });

  it("tells two locations of the same label apart only by their id", () => {
    const twins: StockFileContext = {
      ...context,
      locations: [MAGAZZINO, { id: 4, label: "Magazzino" }],
    };
    expect(read(workbook([["Codice", "Magazzino", "4"]]), twins)).toBe(
      "Ubicazione non riconosciuta: Magazzino",
    );
    const ok = readStockFile(
      workbook([
        ["Codice", "Magazzino [3]", "magazzino [4]"],
        ["A1", 1, 2],
      ]),
      twins,
    );
    expect(ok.ok && [...ok.rows.quantities]).toEqual([1000n, 2000n]);
  });
});

describe("the header lookup", () => {
  it("names a location by id, by label with id, and by a label no other location has", () => {
    const lookup = locationHeaderLookup([
      { id: 3, label: "Magazzino" },
      { id: 7, label: "Èsterno" },
      { id: 8, label: "magazzino" },
    ]);
    expect(Object.fromEntries(lookup)).toEqual({
      "3": 3,
      "7": 7,
      "8": 8,
      "magazzino [3]": 3,
      "èsterno [7]": 7,
      "magazzino [8]": 8,
      èsterno: 7,
    });
  });
});

describe("the grid's value", () => {
  const row = (article_id: number | null, ...counts: [number, bigint][]): StockCountRow => ({
    article_id,
    quantities: new Map(counts),
  });

  it.each<[string, StockCountRow[], boolean]>([
    ["no article", [emptyStockCountRow()], false],
    ["one article with no counts", [row(10)], true],
    ["lines without an article are ignored", [row(null, [3, -1n]), row(10, [3, 5n])], true],
    ["an article twice", [row(10), row(11), row(10)], false],
    ["a negative count", [row(10, [7, -1n])], false],
    ["a count above the largest quantity", [row(10, [3, 2n ** 63n])], false],
    ["the largest quantity", [row(10, [3, 2n ** 63n - 1n])], true],
    ["a count of a location that is not visible does not count", [row(10, [99, -5n])], true],
  ])("checks %s", (_, rows, valid) => {
    expect(stockCountIsValid(rows, locations)).toBe(valid);
  });

  it("sends the lines with an article in order, with their counts above zero in location order", () => {
    const rows = [row(11, [7, 2n], [3, 1n], [99, 4n]), row(null, [3, 9n]), row(10, [3, 0n], [7, 0n])];
    const wire = stockCountAdjustments(rows, locations);
    expect(wire).toEqual([
      {
        article_id: 11,
        quantities: [
          { quantity: 1n, location_id: 3 },
          { quantity: 2n, location_id: 7 },
        ],
      },
      { article_id: 10, quantities: [] },
    ]);
    expect(stockCountAdjustments(stockCountRowsOf(wire), locations)).toEqual(wire);
  });
});
