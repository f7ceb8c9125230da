import { describe, expect, it } from "vitest";
import { failure } from "../../runtime/__tests__/bytes";
import { pooledRoot, pooledStr, sliceRef, structType } from "../../schema/builders";
import { releaseDecodedText } from "../../runtime/readerRuntime";
import { scalars } from "../../schema/scalars";
import { onBothBackends } from "./backends";
import type { SequenceView } from "../types";

interface Row {
  id: number;
  text: string;
}
interface RowView {
  readonly id: number;
  readonly text: { readonly value: string; readonly length: number };
}

const rowsRoot = pooledRoot(
  "PooledRoot",
  sliceRef(structType("Row", { id: scalars.little.u32, text: pooledStr() }), "little"),
);

/** Where the pool of a message of `rowsRoot` starts and how long it is. */
function poolOf(bytes: Uint8Array): { at: number; length: number } {
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return { at: dv.getUint32(0, true), length: dv.getUint32(8, true) };
}

const texts = (list: SequenceView<RowView>): string[] => [...list].map((row) => row.text.value);

onBothBackends((compileParser) => {
  describe("pooled strings", () => {
    const parser = compileParser<SequenceView<RowView>, Row[]>(rowsRoot);

    it("reads texts of pools larger than one decoding piece, with pairs and accents at every position", () => {
      // About 180 KB of pool: texts of every length from 0 to 40 code units, cut anywhere in it.
      const alphabet = ["a", "é", "€", "😀", "b"];
      const rows: Row[] = Array.from({ length: 6000 }, (_v, i) => ({
        id: i,
        text: Array.from({ length: i % 17 }, (_c, k) => alphabet[(i * 7 + k) % 5]).join(""),
      }));
      const bytes = parser.serialize(rows);
      const pool = poolOf(bytes);
      expect(pool.length).toBeGreaterThan(100_000);
      // Written in pieces, the pool is still the texts' UTF-8 one after the other, also by a session
      // whose scratch grows from a small message's.
      const utf8 = new TextEncoder().encode(rows.map((r) => r.text).join(""));
      expect(bytes.subarray(pool.at, pool.at + pool.length)).toEqual(utf8);
      const session = parser.createSession();
      session.serialize(rows.slice(0, 3));
      expect(session.serialize(rows)).toEqual(bytes);
      const list = parser.parse(bytes);
      expect(texts(list)).toEqual(rows.map((r) => r.text));
      // Out of order, across pieces, and again after the first reads.
      for (const i of [5999, 0, 3000, 1234, 5998]) expect(list.get(i).text.value).toBe(rows[i]?.text);
      expect(list.get(77).text.length).toBe(rows[77]?.text.length);
    });

    it("reads texts of a mostly ASCII pool whose scattered accents end decoding pieces", () => {
      // An accent now and then among long ASCII runs: pieces end after such accents, inside texts too.
      const rows: Row[] = Array.from({ length: 3000 }, (_v, i) => ({
        id: i,
        text: `${"x".repeat(i % 61)}${i % 9 === 0 ? "è" : ""}${i % 23 === 0 ? "😀" : ""}${"y".repeat(i % 7)}`,
      }));
      const bytes = parser.serialize(rows);
      const list = parser.parse(bytes);
      expect(texts(list)).toEqual(rows.map((r) => r.text));
      for (const i of [2999, 0, 1500, 9, 10, 23, 2998]) expect(list.get(i).text.value).toBe(rows[i]?.text);
      releaseDecodedText(list);
      expect(texts(list)).toEqual(rows.map((r) => r.text));
    });

    it("still validates every string of a message whose strings are never read", () => {
      const bytes = parser.serialize([
        { id: 1, text: "uno" },
        { id: 2, text: "due" },
      ]);
      const { at } = poolOf(bytes);
      const corrupt = bytes.slice();
      corrupt[at + 4] = 0xff;
      expect(failure(() => parser.parse(corrupt))).toMatchObject({
        code: "INVALID_UTF8",
        message: "invalid UTF-8 in pooled root stringPool",
      });
      // Numbers alone are readable from the good message, and its texts after them.
      const list = parser.parse(bytes);
      expect([...list].map((row) => row.id)).toEqual([1, 2]);
      expect(texts(list)).toEqual(["uno", "due"]);
    });

    it("decodes the pool only when a text is read, and reports bytes spoilt after validation", () => {
      const bytes = parser.serialize([
        { id: 1, text: "uno" },
        { id: 2, text: "è" },
      ]);
      const list = parser.parse(bytes);
      bytes[poolOf(bytes).at + 3] = 0xff;
      expect(list.get(1).id).toBe(2);
      expect(failure(() => list.get(0).text.value)).toMatchObject({
        code: "INVALID_UTF8",
        message: "invalid UTF-8 in pooled root stringPool",
      });
    });

    it("reads the texts of messages that gave their decoded text up, also past what stays decoded", () => {
      // Each message's pool is over half of what stays decoded again, so the first gives it up twice.
      const big = (letter: string): Row[] =>
        Array.from({ length: 40 }, (_v, i) => ({ id: i, text: `${letter}${i}`.padEnd(60_000, letter) }));
      const messages = ["x", "y", "z"].map((letter) => parser.parse(parser.serialize(big(letter))));
      for (const list of messages) releaseDecodedText(list);
      releaseDecodedText(messages[0]?.get(3));
      releaseDecodedText("not a view");
      messages.forEach((list, i) => expect(texts(list)).toEqual(big("xyz"[i] as string).map((r) => r.text)));
      expect(texts(messages[0] as SequenceView<RowView>)[39]).toBe(big("x")[39]?.text);
    });

    it("keeps one text view per field of a row until the row is rebound", () => {
      const list = parser.parse(
        parser.serialize([
          { id: 1, text: "uno" },
          { id: 2, text: "due" },
        ]),
      );
      const cursor = list.get(0);
      expect(cursor.text).toBe(cursor.text);
      const before = cursor.text;
      list.getInto(1, cursor);
      expect(cursor.text.value).toBe("due");
      expect(before.value).toBe("uno");
      list.getInto(0, cursor);
      expect(cursor.text.value).toBe("uno");
      // The same row of another message, at the same place in its bytes, has its own text.
      const other = parser.parse(
        parser.serialize([
          { id: 1, text: "tre" },
          { id: 2, text: "sei" },
        ]),
      );
      other.getInto(0, cursor);
      expect([cursor.id, cursor.text.value, before.value]).toEqual([1, "tre", "uno"]);
    });

    it("gives a cursor rebound over thousands of rows of two messages each row's own text, one view a row", () => {
      const make = (letter: string): Row[] =>
        Array.from({ length: 2500 }, (_v, i) => ({ id: i, text: `${letter}${i}` }));
      const lists = [make("a"), make("b")].map((rows) => parser.parse(parser.serialize(rows)));
      const cursor = (lists[0] as SequenceView<RowView>).get(0);
      // In order through both, then back and forth: the same row of each message, and rows met before.
      const visits: [number, number][] = [
        ...Array.from({ length: 5000 }, (_v, k): [number, number] => [k >> 1, k & 1]),
        ...Array.from({ length: 600 }, (_v, k): [number, number] => [(k * 787) % 2500, (k >> 2) & 1]),
      ];
      let previous = cursor.text;
      let previousText = previous.value;
      const wrong: string[] = [];
      for (const [index, message] of visits) {
        (lists[message] as SequenceView<RowView>).getInto(index, cursor);
        const text = cursor.text;
        const expected = `${"ab"[message]}${index}`;
        if (text.value !== expected || cursor.text !== text || cursor.id !== index || text === previous)
          wrong.push(`${expected}: ${text.value}`);
        if (previous.value !== previousText) wrong.push(`${previousText} became ${previous.value}`);
        previous = text;
        previousText = expected;
      }
      expect(wrong).toEqual([]);
    });

    it("keeps each text field's own view when a row has several, whatever order they are read in", () => {
      interface ThreeView {
        readonly a: { readonly value: string };
        readonly n: number;
        readonly b: { readonly value: string };
        readonly c: { readonly value: string };
      }
      const three = compileParser<SequenceView<ThreeView>, { a: string; n: number; b: string; c: string }[]>(
        pooledRoot(
          "PooledRoot",
          sliceRef(
            structType("Three", { a: pooledStr(), n: scalars.little.u32, b: pooledStr(), c: pooledStr() }),
            "little",
          ),
        ),
      );
      const list = three.parse(
        three.serialize([
          { a: "a0", n: 0, b: "b0", c: "c0" },
          { a: "a1", n: 1, b: "b1", c: "c1" },
        ]),
      );
      const row = list.get(0);
      const values = (): string[] => [row.c.value, row.a.value, row.b.value, row.a.value, row.c.value];
      expect(values()).toEqual(["c0", "a0", "b0", "a0", "c0"]);
      const [a, b, c] = [row.a, row.b, row.c];
      // Read again in another order, each field gives the view it made.
      expect(row.b).toBe(b);
      expect(row.c).toBe(c);
      expect(row.a).toBe(a);
      list.getInto(1, row);
      expect([row.n, ...values()]).toEqual([1, "c1", "a1", "b1", "a1", "c1"]);
      expect([a.value, b.value, c.value]).toEqual(["a0", "b0", "c0"]);
      expect(row.a).not.toBe(a);
    });
  });
});
