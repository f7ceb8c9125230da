import { describe, expect, it } from "vitest";
import type { SortDirection } from "@vantrel/plinthkit";
import { defineSortCodes, sortCode, type SortCodes } from "../sortCodes";

const articoli = defineSortCodes({ qta: 4, um: 6, codice: 8, descrizione: 10 });
const giacenze = defineSortCodes({ codice: 2, descrizione: 4 });

describe("order codes of sorted columns", () => {
  it.each<[number, SortDirection | "none", number]>([
    [8, "descending", 8],
    [8, "ascending", 7],
    [2, "ascending", 1],
    [8, "none", 0],
  ])("code %i sorted %s sends %i", (code, direction, expected) => {
    expect(sortCode(code, direction)).toBe(expected);
  });

  it.each<[string, SortCodes<string>, string | null, SortDirection, number]>([
    ["the same key ascending on another table", giacenze, "codice", "ascending", 1],
    ["a key ascending", articoli, "codice", "ascending", 7],
    ["a key descending", articoli, "qta", "descending", 4],
    ["a cleared sort (the table reports a null key)", articoli, null, "descending", 0],
    ["a column without a code", articoli, "buttons", "ascending", 0],
  ])("%s", (_name, table, key, direction, expected) => {
    expect(table.orderFor(key, direction)).toBe(expected);
  });

  it.each([0, 3, -2, 2.5, Number.NaN])("refuses the code %d, which would collide", (code) => {
    expect(() => defineSortCodes({ codice: 2, descrizione: code })).toThrow(/descrizione/);
  });
});
