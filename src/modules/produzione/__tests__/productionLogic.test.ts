import { describe, expect, it } from "vitest";
import { formatDateTimeTime } from "../../../tavix/temporal";
import {
  completedArguments,
  finishTexts,
  hasNotes,
  moveDisabled,
  parseQualityControls,
  rereadQualityControls,
  type QualityControlRow,
} from "../productionLogic";

describe("parseQualityControls", () => {
  it.each([
    [
      "the mixed list keeps only pairs of texts",
      JSON.stringify([["pH", "6-8"], ["solo"], [7, "numero"], "testo"]),
      [["pH", "6-8", ""]],
    ],
    ["extra elements after a pair are dropped", '[["a","b","c"]]', [["a", "b", ""]]],
    ["a text that is not JSON", "valori da definire", []],
    ["JSON that is not a list", '{"pH":"6-8"}', []],
    ["an empty text", "", []],
  ])("%s", (_name, text, rows) => {
    expect(parseQualityControls(text)).toEqual(rows);
  });
});

describe("rereadQualityControls", () => {
  const ph: QualityControlRow = ["pH", "6-8", ""];
  const density: QualityControlRow = ["Densità", "1,0-1,2", ""];
  it.each([
    ["the first read: every value empty", [], [], [ph, density], ["", ""]],
    ["the same sheet again keeps every value", [ph, density], ["7", "1,1"], [ph, density], ["7", "1,1"]],
    ["a shorter sheet keeps the values of its rows", [ph, density], ["7", "1,1"], [ph], ["7"]],
    ["swapped rows start empty", [ph, density], ["7", "1,1"], [density, ph], ["", ""]],
    [
      "new reference values start empty",
      [ph, density],
      ["7", "1,1"],
      [["pH", "5-9", ""], density],
      ["", "1,1"],
    ],
  ] as const)("%s", (_name, rows, values, next, expected) => {
    const reread = rereadQualityControls(
      rows,
      values,
      next.map((row) => [...row] as QualityControlRow),
    );
    expect(reread.values).toEqual(expected);
    expect(reread.rows.map((row) => row.slice(0, 2))).toEqual(next.map((row) => row.slice(0, 2)));
  });
});

describe("moveDisabled", () => {
  it.each([
    ["sorted: both", 4, 3, 100, { up: true, down: true }],
    ["ascending sort: both", 3, 3, 100, { up: true, down: true }],
    ["first row: up", 0, 0, 100, { up: true, down: false }],
    // A partly loaded page: row 49 is the last loaded, not the last of the stream.
    ["last loaded row of a longer list", 0, 49, 100, { up: false, down: false }],
    ["last row of the stream: down", 0, 99, 100, { up: false, down: true }],
    ["a single row: both", 0, 0, 1, { up: true, down: true }],
  ])("%s", (_name, order, index, total, disabled) => {
    expect(moveDisabled(order, index, total)).toEqual(disabled);
  });
});

describe("finishTexts", () => {
  it.each([
    [2, "Invia al controllo qualità", "Invia", "labs"],
    [0, "Termina produzione", "Termina", "stop"],
    [1, "Termina produzione", "Termina", "stop"],
  ])("type %i", (type, title, confirm, icon) => {
    expect(finishTexts(type)).toEqual({ title, confirm, icon });
  });
});

describe("completedArguments", () => {
  const none = { variant: "None" };
  it.each([
    [
      "all open",
      { plant: null, range: [null, null], lot: "", article: null },
      [none, none, none, none, none],
    ],
    [
      "every filter set, the lot trimmed",
      { plant: 2, range: [1000, 1010], lot: "  L100 ", article: 7 },
      [
        { variant: "Some", value: 2 },
        { variant: "Some", value: 1000 },
        { variant: "Some", value: 1010 },
        { variant: "Some", value: 7 },
        { variant: "Some", value: "L100" },
      ],
    ],
    [
      "a blank lot is none",
      { plant: null, range: [null, 1010], lot: "   ", article: null },
      [none, none, { variant: "Some", value: 1010 }, none, none],
    ],
  ] as const)("%s", (_name, filters, args) => {
    expect(completedArguments(filters)).toEqual(args);
  });
});

describe("notes and times shown empty", () => {
  it.each([
    ["", false],
    ["   \n ", false],
    ["riga", true],
  ])("notes %j", (notes, shown) => {
    expect(hasNotes(notes)).toBe(shown);
  });

  it("a completion without time shows an empty end time", () => {
    expect(formatDateTimeTime({ low: 0, high: 0 })).toBe("");
  });
});
