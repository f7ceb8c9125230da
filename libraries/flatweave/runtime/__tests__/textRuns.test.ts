import { describe, expect, it } from "vitest";
import { onBothBackends } from "../../compiler/__tests__/backends";
import type { SequenceView } from "../../compiler/types";
import { sliceRef, stringRef, structType } from "../../schema/builders";
import { scalars } from "../../schema/scalars";
import type { TextRange, Utf8ViewImpl } from "../Utf8ViewImpl";
import { failure } from "./bytes";

const le = scalars.little;
const str = stringRef("little");
const row = structType("Row", { id: le.u32, name: str, code: str }, { minimumAlignment: 8 });
const rows = sliceRef(row, "little");

interface RowView {
  id: number;
  name: Utf8ViewImpl;
  code: Utf8ViewImpl;
}

const range = (n: number) => Array.from({ length: n }, (_, i) => i);
// The text a view lies in, and its code units there.
const placed = (view: Utf8ViewImpl, at: TextRange = { text: "", from: 0, to: 0 }) => {
  view.decodeRange(at);
  return at.text.slice(at.from, at.to);
};
const plain = (n: number, text: (i: number) => string) =>
  Array.from({ length: n }, (_, i) => ({ id: i, name: text(i), code: `IT${String(i).padStart(11, "0")}` }));

// Long enough that the texts cross several decoded runs, with characters of each width at the cuts.
const CASES: [string, { id: number; name: string; code: string }[]][] = [
  ["ASCII names", plain(3000, (i) => `Farmacia Centrale ${i} S.r.l.`)],
  ["accented names", plain(3000, (i) => `Città di Forlì ${i} ${"è".repeat(i % 7)}`)],
  ["names beyond the basic plane", plain(3000, (i) => `Negozio \u{1F600} ${i}${"\u{10348}".repeat(i % 3)}`)],
  ["empty names among them", plain(3000, (i) => (i % 4 === 0 ? "" : `Ditta ${i} già`))],
  ["a leading byte order mark", plain(5, (i) => `\uFEFFNome ${i}`)],
  ["one name of 60,000 bytes", [{ id: 1, name: "x".repeat(60_000), code: "è" }]],
];

onBothBackends((compileParser) => {
  describe("texts read one after another", () => {
    const parser = compileParser(rows);

    // Which texts are read, in turn: [row, field] pairs of `n` rows.
    const ORDERS: [string, (n: number) => (readonly [number, "name" | "code"])[]][] = [
      [
        "in order",
        (n) =>
          range(n).flatMap(
            (i) =>
              [
                [i, "name"],
                [i, "code"],
              ] as const,
          ),
      ],
      [
        "backwards",
        (n) =>
          range(n).flatMap(
            (i) =>
              [
                [n - 1 - i, "code"],
                [n - 1 - i, "name"],
              ] as const,
          ),
      ],
      ["a row, then names only", (n) => [[0, "code"], ...range(n).map((i) => [i, "name"] as const)]],
      [
        "every third row",
        (n) =>
          range(n).flatMap((i) =>
            i % 3 === 0
              ? ([
                  [i, "name"],
                  [i, "code"],
                ] as const)
              : [],
          ),
      ],
    ];

    describe.each(ORDERS)("%s", (orderName, order) => {
      it.each(CASES)("reads %s as written", (_case, written) => {
        const read = parser.parse(parser.serialize(written)) as SequenceView<RowView>;
        const texts = order(written.length);
        expect(texts.map(([i, field]) => read.get(i)[field].decodeIntoCache())).toEqual(
          texts.map(([i, field]) => (written[i] as Record<string, unknown>)[field]),
        );
        // Decoded once, and the same as decoded on its own.
        expect(texts.map(([i, field]) => read.get(i)[field].decode())).toEqual(
          texts.map(([i, field]) => read.get(i)[field].decodeIntoCache()),
        );
      });

      it.each(CASES)("places %s where they were written", (_case, written) => {
        const read = parser.parse(parser.serialize(written)) as SequenceView<RowView>;
        const texts = order(written.length);
        const expected = texts.map(([i, field]) => (written[i] as Record<string, unknown>)[field]);
        const at: TextRange = { text: "", from: 0, to: 0 };
        const holders = new Set<string>();
        expect(
          texts.map(([i, field]) => {
            const text = placed(read.get(i)[field], at);
            holders.add(at.text);
            return text;
          }),
        ).toEqual(expected);
        // Texts read in order lie in a few long strings, not one each.
        if (orderName === "in order" && texts.length > 1000)
          expect(holders.size).toBeLessThan(texts.length / 50);
        // Placed again, or decoded after being placed: the same texts.
        expect(texts.map(([i, field]) => placed(read.get(i)[field]))).toEqual(expected);
        expect(texts.map(([i, field]) => read.get(i)[field].decodeIntoCache())).toEqual(expected);
      });

      it.each(CASES)("reads %s placed and decoded in turn", (_case, written) => {
        const read = parser.parse(parser.serialize(written)) as SequenceView<RowView>;
        const texts = order(written.length);
        expect(
          texts.map(([i, field], k) =>
            k % 3 === 1 ? read.get(i)[field].decodeIntoCache() : placed(read.get(i)[field]),
          ),
        ).toEqual(texts.map(([i, field]) => (written[i] as Record<string, unknown>)[field]));
      });
    });

    it("refuses a text that is not UTF-8 in an unchecked message, and reads the others", () => {
      const written = plain(40, (i) => `Ditta ${i}`);
      const bytes = parser.serialize(written);
      const at = new TextDecoder().decode(bytes).indexOf("Ditta 7");
      bytes[at + 1] = 0xff;
      const read = compileParser(rows, { validation: "unchecked" }).parse(bytes) as SequenceView<RowView>;
      const outcome = written.map((_, i) => {
        try {
          return read.get(i).name.decodeIntoCache();
        } catch (error) {
          return (error as { code: string }).code;
        }
      });
      expect(outcome).toEqual(written.map((r, i) => (i === 7 ? "INVALID_UTF8" : r.name)));
      const again = compileParser(rows, { validation: "unchecked" }).parse(bytes) as SequenceView<RowView>;
      const placings = written.map((_, i) => {
        try {
          return placed(again.get(i).name);
        } catch (error) {
          return (error as { code: string }).code;
        }
      });
      expect(placings).toEqual(outcome);
    });

    it("stops at a session's next parse", () => {
      const session = parser.createSession();
      const first = session.parse(parser.serialize(plain(10, (i) => `Primo ${i}`))) as SequenceView<RowView>;
      const name = first.get(5).name;
      const second = session.parse(parser.serialize(plain(10, (i) => `Altro ${i}`))) as SequenceView<RowView>;
      expect(failure(() => name.decodeIntoCache())).toMatchObject({ code: "SESSION_INVALIDATED" });
      expect(failure(() => placed(name))).toMatchObject({ code: "SESSION_INVALIDATED" });
      expect([0, 1, 2].map((i) => second.get(i).name.decodeIntoCache())).toEqual([
        "Altro 0",
        "Altro 1",
        "Altro 2",
      ]);
    });
  });
});
