import { describe, expect, it } from "vitest";
import { onBothBackends } from "../../compiler/__tests__/backends";
import type { SequenceView } from "../../compiler/types";
import { sliceRef, stringRef, structType } from "../../schema/builders";
import { scalars } from "../../schema/scalars";
import type { Utf8ViewImpl } from "../Utf8ViewImpl";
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

    it.each(CASES)("reads %s as written, in order, backwards and again", (_case, written) => {
      const bytes = parser.serialize(written);
      const view = () => parser.parse(bytes) as SequenceView<RowView>;
      const texts = (order: number[]) => {
        const read = view();
        return order.map((i) => [read.get(i).name.decodeIntoCache(), read.get(i).code.decodeIntoCache()]);
      };
      const forward = written.map((_, i) => i);
      const expected = written.map((r) => [r.name, r.code]);
      expect(texts(forward)).toEqual(expected);
      expect(texts([...forward].reverse())).toEqual([...expected].reverse());
      const read = view();
      const names = written.map((_, i) => read.get(i).name);
      expect(names.map((name) => name.decodeIntoCache())).toEqual(written.map((r) => r.name));
      expect(names.map((name) => name.decode())).toEqual(written.map((r) => r.name));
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
    });

    it("stops at a session's next parse", () => {
      const session = parser.createSession();
      const first = session.parse(parser.serialize(plain(10, (i) => `Primo ${i}`))) as SequenceView<RowView>;
      const name = first.get(5).name;
      const second = session.parse(parser.serialize(plain(10, (i) => `Altro ${i}`))) as SequenceView<RowView>;
      expect(failure(() => name.decodeIntoCache())).toMatchObject({ code: "SESSION_INVALIDATED" });
      expect([0, 1, 2].map((i) => second.get(i).name.decodeIntoCache())).toEqual([
        "Altro 0",
        "Altro 1",
        "Altro 2",
      ]);
    });
  });
});
