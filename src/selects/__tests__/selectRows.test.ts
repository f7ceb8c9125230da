import { describe, expect, it } from "vitest";
import {
  compileParser,
  scalars,
  sliceRef,
  stringRef,
  structType,
  type SequenceView,
} from "@vantrel/flatweave";
import { createSearchIndex, joinedParts } from "@vantrel/plinthkit";
import type { IdTwoLabelsRowView } from "../../tavix-api/types";
import { BusinessRowList, businessRows } from "../selectRows";

const str = stringRef("little");
const parser = compileParser(
  sliceRef(structType("Row", { 0: scalars.little.u32, 1: str, 2: str }, { minimumAlignment: 8 }), "little"),
);

describe("businessRows", () => {
  // Rows read through one rebound row view must each keep their own texts.
  it.each<[string, [number, string, string][]]>([
    ["no rows", []],
    ["one row", [[7, "Farmacia Centrale S.r.l.", "01234567897"]]],
    [
      "empty and non-ASCII texts among others",
      Array.from({ length: 500 }, (_, i): [number, string, string] => [
        i + 1,
        i % 5 === 0 ? "" : `Città di Forlì ${i} \u{1F600}`,
        i % 3 === 0 ? "" : `IT${String(i).padStart(11, "0")}`,
      ]),
    ],
  ])("reads a received message's rows as the plain rows: %s", (_, plain) => {
    const view = parser.parse(
      parser.serialize(plain.map(([id, name, vat]) => ({ 0: id, 1: name, 2: vat }))),
    ) as SequenceView<IdTwoLabelsRowView>;
    const expected = businessRows(plain as unknown as IdTwoLabelsRowView[]);
    // A message's texts are kept in a few of its decoded runs, not a string each.
    expect(new BusinessRowList(view).indexTexts.texts.length).toBeLessThanOrEqual(
      Math.max(3, plain.length / 50),
    );
    expect(businessRows(view)).toEqual(expected);
    expect(expected.map((r) => [r.id, r.ragioneSociale, r.partitaIva])).toEqual(plain);
    expect(expected.map((r) => r.indexText)).toEqual(plain.map(([, name, vat]) => `${name} ${vat}`));
    // The same rows kept as columns, from the message or from plain rows.
    for (const list of [
      new BusinessRowList(view),
      new BusinessRowList(plain as unknown as IdTwoLabelsRowView[]),
    ]) {
      expect(list.length).toBe(plain.length);
      const rows = Array.from({ length: list.length }, (_, i) => list.get(i));
      expect(rows).toEqual(expected);
      expect(rows.map((_, i) => list.indexText(i))).toEqual(expected.map((r) => r.indexText));
      expect(rows.map((_, i) => joinedParts(list.indexTexts, i))).toEqual(expected.map((r) => r.indexText));
      const index = createSearchIndex(list.indexTexts, { mode: "words" });
      const joined = createSearchIndex(list.length, (i) => list.indexText(i), { mode: "words" });
      for (const query of ["citta", "forli 12", "it000", "\u{1F600}", "1"])
        expect([...index.search(query)], query).toEqual([...joined.search(query)]);
      // A row asked for again is the same object: a select compares its chosen row by identity.
      expect(rows.every((row, i) => list.get(i) === row)).toBe(true);
    }
  });

  it.each([-1, 2, 0.5, Number.NaN])("refuses row %s of a list of two", (index) => {
    const list = new BusinessRowList([
      { 0: 1, 1: "Farmacia Centrale", 2: "01234567897" },
      { 0: 2, 1: "Erboristeria Verde", 2: "" },
    ] as unknown as IdTwoLabelsRowView[]);
    expect(() => list.get(index)).toThrow(RangeError);
  });
});
