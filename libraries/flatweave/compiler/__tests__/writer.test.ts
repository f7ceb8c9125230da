import { describe, expect, it } from "vitest";
import { failure } from "../../runtime/__tests__/bytes";
import {
  enumType,
  lazy,
  padded,
  pooledRoot,
  pooledStr,
  sliceRef,
  stringRef,
  structType,
} from "../../schema/builders";
import { scalars, unit } from "../../schema/scalars";
import type { SchemaType } from "../../schema/types";
import type { SequenceView } from "../types";
import { onBothBackends } from "./backends";

// Every case runs against the generated code and against the portable closures.
onBothBackends((compileParser) => {
  const le = scalars.little;
  const str = stringRef("little");
  const abs = structType("Abs", { a: le.u8, s: str, b: le.u32 });
  const page = pooledRoot(
    "PooledRoot",
    structType("Page", {
      rows: sliceRef(structType("Row", { s: pooledStr(), n: le.u32 }), "little"),
      total: le.u32,
    }),
  );
  type PageView = { rows: SequenceView<{ s: { value: string }; n: number }> };

  const hex = (bytes: Uint8Array): string => Buffer.from(bytes).toString("hex");

  describe("writer placement", () => {
    const parser = compileParser(abs);

    it("writes a string right after the root", () => {
      const bytes = parser.serialize({ a: 1, s: "éa", b: 2 });
      expect(bytes.length).toBe(35);
      expect(hex(bytes.subarray(8, 24))).toBe("1800000000000000" + "0300000000000000");
      expect(Array.from(bytes.subarray(32))).toEqual([0xc3, 0xa9, 0x61]);
    });

    it("writes an empty string as an all-zero reference", () => {
      const bytes = parser.serialize({ a: 1, s: "", b: 2 });
      expect(bytes.length).toBe(32);
      expect(bytes.subarray(8, 24).every((b) => b === 0)).toBe(true);
    });

    it("aligns a slice after a one-byte string with zero bytes in the gap", () => {
      const p = compileParser(structType("T", { s: str, w: sliceRef(le.u32, "little") }));
      const bytes = p.serialize({ s: "x", w: [1, 2, 3] });
      expect(bytes.length).toBe(32 + 4 + 12);
      expect(Array.from(bytes.subarray(32, 36))).toEqual([0x78, 0, 0, 0]);
      expect(new DataView(bytes.buffer).getBigInt64(16, true)).toBe(20n);
    });

    it("places the outer slice's block before the first inner block", () => {
      const p = compileParser(sliceRef(sliceRef(le.u8, "little"), "little"));
      const bytes = p.serialize([new Uint8Array([1]), new Uint8Array([2, 3])]);
      const dv = new DataView(bytes.buffer);
      expect(dv.getBigInt64(0, true)).toBe(16n);
      expect([dv.getBigInt64(16, true), dv.getBigInt64(32, true)]).toEqual([32n, 17n]);
      expect(Array.from(bytes.subarray(48))).toEqual([1, 2, 3]);
    });

    it("writes a split integer lower word first", () => {
      expect(hex(compileParser(le.i64.split).serialize({ upper: 1, lower: 2 }))).toBe("0200000001000000");
    });

    it("writes into a frame at an offset and leaves the rest untouched", () => {
      const frame = new Uint8Array(32 + 40).fill(0xee);
      const size = parser.serializedSize({ a: 1, s: "xy", b: 2 });
      expect(parser.serializeInto({ a: 1, s: "xy", b: 2 }, frame, 32)).toBe(size);
      expect(frame.subarray(0, 32).every((b) => b === 0xee)).toBe(true);
      expect(frame.subarray(32 + size).every((b) => b === 0xee)).toBe(true);
      expect((parser.parse(frame.subarray(32, 32 + size)) as { b: number }).b).toBe(2);
    });
  });

  describe("writer value checks", () => {
    const choice = enumType("Choice", le.u8, {
      A: { discriminant: 0, type: unit },
      B: { discriminant: 1, type: le.u16 },
    });
    it.each<[string, SchemaType, unknown, string, string]>([
      ["u8 256", le.u8, 256, "INPUT", "invalid u8 input"],
      ["i8 -129", le.i8, -129, "INPUT", "invalid i8 input"],
      ["u32 1.5", le.u32, 1.5, "INPUT", "invalid u32 input"],
      ["a number for u64", le.u64, 1, "INPUT", "invalid u64 input"],
      ["a u64 above its range", le.u64, 2n ** 64n, "INPUT", "invalid u64 input"],
      [
        "a split word above 2^32-1",
        le.u64.split,
        { upper: 2 ** 32, lower: 0 },
        "INPUT",
        "invalid split 64-bit integer input",
      ],
      ["text for f64", le.f64, "1", "INPUT", "invalid f64 input"],
      ["a number for bool", scalars.bool, 1, "INPUT", "invalid bool input"],
      ["a surrogate char", le.char, 0xdc00, "INPUT", "invalid char input"],
      ["a number for a struct", abs, 3, "INPUT", "invalid struct value input"],
      ["a missing field", abs, { a: 1, s: "" }, "INPUT", "invalid u32 input"],
      ["a number for an enum", choice, 0, "INPUT", "invalid enum value input"],
      ["an unknown variant", choice, { variant: "C" }, "INPUT", "invalid enum variant input"],
      ["a number for a slice", sliceRef(le.u8, "little"), 3, "INPUT", "invalid slice value input"],
      ["an unpaired surrogate", str, "a\ud800", "INPUT", "string contains an unpaired UTF-16 surrogate"],
      ["bytes that are not UTF-8", str, new Uint8Array([0xff]), "INVALID_UTF8", "invalid UTF-8"],
      [
        "a view whose bytes are not a byte array",
        str,
        { bytes: () => [1], decode: () => "" },
        "INPUT",
        "text view bytes() did not return Uint8Array",
      ],
    ])("refuses %s", (_name, schema, value, code, message) => {
      expect(failure(() => compileParser(schema).serialize(value))).toMatchObject({ code, message });
    });

    it("accepts every text form", () => {
      const p = compileParser(str);
      const view = p.parse(p.serialize("vista"));
      for (const text of [
        "vista",
        new TextEncoder().encode("vista"),
        view,
        { decodeIntoCache: () => "vista" },
      ]) {
        expect(hex(p.serialize(text))).toBe(hex(p.serialize("vista")));
      }
    });

    it.each<[string, () => unknown, string, string]>([
      [
        "a negative offset",
        () => compileParser(str).serializeInto("a", new Uint8Array(40), -1),
        "INPUT",
        "serializeInto targetOffset must be a non-negative safe integer",
      ],
      [
        "a small target",
        () => compileParser(str).serializeInto("abc", new Uint8Array(18), 0),
        "TRUNCATED",
        "serializeInto target is too small",
      ],
      [
        "a message over the limit",
        () => compileParser(str, { maximumMessageBytes: 17 }).serialize("ab"),
        "OUT_OF_RANGE",
        "serialized message exceeds maximumMessageBytes",
      ],
    ])("refuses %s", (_name, run, code, message) => {
      expect(failure(run)).toMatchObject({ code, message });
    });

    it("refuses a cyclic value as input", () => {
      const fields: Record<string, SchemaType> = {};
      const node = structType("Node", fields);
      fields.kids = sliceRef(
        lazy(() => node),
        "little",
      );
      const cyclic: { kids: unknown[] } = { kids: [] };
      cyclic.kids.push(cyclic);
      expect(failure(() => compileParser(node).serialize(cyclic))).toMatchObject({
        code: "INPUT",
        message: "invalid nested value input",
      });
    });

    it("refuses a value whose structure changes between the passes", () => {
      let calls = 0;
      const shifty = {
        get length() {
          return calls++ === 0 ? 1 : 2;
        },
        get: () => 1,
      };
      expect(failure(() => compileParser(sliceRef(le.u32, "little")).serialize(shifty))).toMatchObject({
        code: "INPUT",
        message: "input structure changed between measurement and writing",
      });
    });
  });

  describe("writer sessions", () => {
    const parser = compileParser(abs);

    it("writes a prepared measurement once", () => {
      const session = parser.createSession();
      const value = { a: 1, s: "ok", b: 2 };
      const size = session.prepare(value);
      const target = new Uint8Array(size);
      expect(session.serializePreparedInto(value, target)).toBe(size);
      expect(target).toEqual(parser.serialize(value));
      expect(failure(() => session.serializePreparedInto(value, target))).toMatchObject({
        code: "INPUT",
        message: "serializePreparedInto requires a preceding prepare call",
      });
    });

    it("drops a kept measurement on any other session call", () => {
      const session = parser.createSession();
      const value = { a: 1, s: "ok", b: 2 };
      session.prepare(value);
      session.serializedSize(value);
      expect(failure(() => session.serializePreparedInto(value, new Uint8Array(64))).message).toBe(
        "serializePreparedInto requires a preceding prepare call",
      );
    });

    it.each<[string, (t: Uint8Array) => unknown, string, string]>([
      [
        "a target too small",
        (t) => t.subarray(0, 10),
        "TRUNCATED",
        "serializePreparedInto target is too small",
      ],
      [
        "a fractional offset",
        (t) => [t, 0.5],
        "INPUT",
        "serializePreparedInto targetOffset must be a non-negative safe integer",
      ],
    ])("refuses %s", (_name, shape, code, message) => {
      const session = parser.createSession();
      const value = { a: 1, s: "ok", b: 2 };
      session.prepare(value);
      const args = shape(new Uint8Array(64));
      const [target, offset] = Array.isArray(args) ? args : [args, 0];
      expect(
        failure(() => session.serializePreparedInto(value, target as Uint8Array, offset as number)),
      ).toMatchObject({ code, message });
    });

    it("refuses a string that changed after prepare", () => {
      const session = parser.createSession();
      const value = { a: 1, s: "ok", b: 2 };
      session.prepare(value);
      value.s = "no!";
      expect(failure(() => session.serializePreparedInto(value, new Uint8Array(64)))).toMatchObject({
        code: "INPUT",
        message: "invalid string changed after measurement input",
      });
    });
  });

  describe("pooled roots", () => {
    const parser = compileParser(page);

    it("writes the pool and contiguous ranges", () => {
      const bytes = parser.serialize({
        rows: [
          { s: "ab", n: 1 },
          { s: "", n: 2 },
          { s: "c", n: 3 },
        ],
        total: 3,
      });
      const dv = new DataView(bytes.buffer);
      expect([dv.getBigInt64(0, true), dv.getBigInt64(8, true)]).toEqual([32n, 3n]);
      expect(new TextDecoder().decode(bytes.subarray(32, 35))).toBe("abc");
      const view = parser.parse(bytes) as PageView;
      const rowsAt = Number(dv.getBigInt64(16, true)) + 16;
      const sliceAt = rowsAt + Number(dv.getBigInt64(rowsAt, true));
      const ranges = [0, 1, 2].map((i) => [
        dv.getUint32(sliceAt + i * 12, true),
        dv.getUint32(sliceAt + i * 12 + 4, true),
      ]);
      expect(ranges).toEqual([
        [0, 2],
        [2, 0],
        [2, 1],
      ]);
      expect([...view.rows].map((r) => r.s.value)).toEqual(["ab", "", "c"]);
    });

    it("writes views of one received message with its pool byte for byte", () => {
      const bytes = parser.serialize({
        rows: [
          { s: "😀x", n: 1 },
          { s: "é", n: 2 },
        ],
        total: 2,
      });
      const view = parser.parse(bytes) as PageView;
      const copy = { rows: [...view.rows].map((r) => ({ s: r.s, n: r.n + 1 })), total: 9 };
      const written = parser.serialize(copy);
      expect(written.subarray(32, 32 + 7)).toEqual(bytes.subarray(32, 32 + 7));
      expect([...(parser.parse(written) as PageView).rows].map((r) => r.n)).toEqual([2, 3]);
    });

    describe("rows copied from the plan walk or walked again", () => {
      // Rows with padding, an enum whose payload a None leaves zero, a nested text, and texts of the
      // root between and after two slices of them.
      const row = structType("Row", {
        tag: le.u8,
        s: pooledStr(),
        when: enumType("When", le.u8, {
          None: { discriminant: 0, type: unit },
          Some: { discriminant: 1, type: le.u32 },
        }),
        inner: structType("Inner", { t: pooledStr(), k: le.u16 }),
      });
      const batch = pooledRoot(
        "PooledRoot",
        structType("Batch", {
          title: pooledStr(),
          first: sliceRef(row, "little"),
          middle: pooledStr(),
          second: sliceRef(row, "little"),
          last: pooledStr(),
        }),
      );
      const parser = compileParser(batch);
      // Past the length that the engine's encoder takes.
      const LONG = `fine ${"😀é".repeat(40)}`;
      const rowsOf = (n: number, some: boolean, text: string): unknown[] =>
        Array.from({ length: n }, (_v, i) => ({
          tag: i,
          s: `${text}${i}`,
          when: some ? { variant: "Some", value: 0xffffffff - i } : { variant: "None" },
          inner: { t: i % 2 === 0 ? "é😀" : "", k: 0xffff },
        }));
      const value = (some: boolean, text: string): object => ({
        title: "titolo",
        first: rowsOf(3, some, text),
        middle: "",
        second: rowsOf(2, !some, text),
        last: LONG,
      });
      const bytes = parser.serialize(value(false, "a"));

      it("keeps long texts with pairs and accents", () => {
        expect((parser.parse(bytes) as { last: { value: string } }).last.value).toBe(LONG);
      });

      it.each<[string, (v: object) => Uint8Array]>([
        [
          "a session after a larger message",
          (v) => {
            const session = parser.createSession();
            session.serialize({ ...value(true, "long text "), first: rowsOf(40, true, "x") });
            return session.serialize(v);
          },
        ],
        [
          "serializeInto at an offset",
          (v) => {
            const target = new Uint8Array(bytes.length + 8).fill(0xee);
            parser.serializeInto(v, target, 8);
            return target.subarray(8);
          },
        ],
        [
          "prepare and serializePreparedInto",
          (v) => {
            const session = parser.createSession();
            const target = new Uint8Array(session.prepare(v)).fill(0xee);
            session.serializePreparedInto(v, target);
            return target;
          },
        ],
      ])("writes the same bytes through %s", (_name, write) => {
        expect(hex(write(value(false, "a")))).toBe(hex(bytes));
      });

      it("stages a row's texts of every form and length at the ranges of the same texts as strings", () => {
        // Short texts take the inline road, the others planAdd's: the ranges must not tell them apart.
        const long = `${"x".repeat(1500)}é😀`;
        const forms: [string, (text: string) => unknown][] = [
          ["a string", (text) => text],
          ["UTF-8 bytes", (text) => new TextEncoder().encode(text)],
          ["a text view", (text) => ({ decodeIntoCache: () => text })],
        ];
        type Staged = { s: string; inner: { t: string; k: number } };
        const first = rowsOf(3, true, "a") as Staged[];
        const plain = { ...value(true, "a"), first, second: rowsOf(2, false, long) };
        const expected = hex(parser.serialize(plain));
        for (const [, s] of forms) {
          for (const [, t] of forms) {
            const rows = first.map((r, i) => ({
              ...r,
              s: i === 1 ? s(r.s) : r.s,
              inner: { ...r.inner, t: t(r.inner.t) },
            }));
            const second = (plain.second as { s: string }[]).map((r) => ({ ...r, s: s(r.s) }));
            expect(hex(parser.serialize({ ...plain, first: rows, second }))).toBe(expected);
          }
        }
        const texts = [
          ...(parser.parse(parser.serialize(plain)) as { second: { s: { value: string } }[] }).second,
        ];
        expect(texts.map((r) => r.s.value)).toEqual([`${long}0`, `${long}1`]);
      });

      it("writes views of a received batch, staged or walked, as the batch", () => {
        const view = parser.parse(bytes) as Record<string, unknown>;
        const session = parser.createSession();
        expect(hex(session.serialize(view))).toBe(hex(bytes));
        const target = new Uint8Array(session.prepare(view));
        session.serializePreparedInto(view, target);
        expect(hex(target)).toBe(hex(bytes));
      });

      it.each<[string, object, string]>([
        ["an unknown variant", { when: { variant: "Later" } }, "invalid enum variant input"],
        ["a number out of range", { tag: 256 }, "invalid u8 input"],
        ["a nested text that is no text", { inner: { t: 1, k: 0 } }, "invalid pooled string input"],
        ["an unpaired surrogate", { s: "ok\uDC00" }, "string contains an unpaired UTF-16 surrogate"],
        [
          "an unpaired surrogate in a long text",
          { s: `${"è".repeat(80)}\uD800` },
          "string contains an unpaired UTF-16 surrogate",
        ],
      ])("refuses a staged row with %s as measuring does", (_name, change, message) => {
        const bad = value(false, "a") as { second: object[] };
        bad.second[1] = { ...bad.second[1], ...change };
        expect(failure(() => parser.serialize(bad))).toMatchObject({ code: "INPUT", message });
        expect(failure(() => parser.serializedSize(bad))).toMatchObject({ code: "INPUT", message });
      });

      it("writes rows too large to stage by walking them, after a first slice that was staged", () => {
        // Rows of a mebibyte of padding: the second slice passes the stage's limit, so the message is
        // measured again unstaged. Only the texts and the numbers are touched.
        const big = structType("Big", { s: pooledStr(), n: padded(le.u32, 1 << 20) });
        const wide = compileParser(
          pooledRoot(
            "PooledRoot",
            structType("Two", { small: sliceRef(row, "little"), big: sliceRef(big, "little") }),
          ),
        );
        const value = {
          small: rowsOf(2, true, "a"),
          big: Array.from({ length: 260 }, (_v, n) => ({ s: `città ${n}`, n })),
        };
        const session = wide.createSession();
        session.serialize({ small: rowsOf(3, false, "b"), big: [] });
        const read = wide.parse(session.serialize(value)) as {
          small: SequenceView<{ s: { value: string } }>;
          big: SequenceView<{ s: { value: string }; n: number }>;
        };
        expect([...read.small].map((r) => r.s.value)).toEqual(["a0", "a1"]);
        expect([...read.big].map((r) => `${r.s.value}/${r.n}`)).toEqual(
          value.big.map((r) => `${r.s}/${r.n}`),
        );
      });

      it("writes a row's number as it is when written after prepare", () => {
        const session = parser.createSession();
        const changed = value(false, "a") as { first: { tag: number }[] };
        const target = new Uint8Array(session.prepare(changed));
        (changed.first[1] as { tag: number }).tag = 7;
        session.serializePreparedInto(changed, target);
        const rows = (parser.parse(target) as { first: SequenceView<{ tag: number }> }).first;
        expect([...rows].map((r) => r.tag)).toEqual([0, 7, 2]);
      });
    });

    it.each<[string, (rows: PageView["rows"]) => unknown[], string]>([
      [
        "an ordinary text after a pool view",
        (rows) => [rows.get(0).s, "x"],
        "invalid pooled root cannot mix strings from a decoded pool with ordinary strings input",
      ],
      [
        "a pool view after an ordinary text",
        (rows) => ["x", rows.get(1).s],
        "invalid pooled root cannot mix ordinary strings with strings from a decoded pool input",
      ],
      [
        "views that leave the pool's tail",
        (rows) => [rows.get(0).s],
        "invalid pooled strings do not consume their decoded root pool input",
      ],
      ["views out of order", (rows) => [rows.get(1).s, rows.get(0).s], "invalid pooled string range input"],
    ])("refuses %s", (_name, pick, message) => {
      const rows = (
        parser.parse(
          parser.serialize({
            rows: [
              { s: "a", n: 1 },
              { s: "b", n: 2 },
            ],
            total: 2,
          }),
        ) as PageView
      ).rows;
      const value = { rows: pick(rows).map((s) => ({ s, n: 0 })), total: 0 };
      expect(failure(() => parser.serialize(value))).toMatchObject({ code: "INPUT", message });
    });

    it("refuses views of two different pools", () => {
      const make = (): PageView["rows"] =>
        (parser.parse(parser.serialize({ rows: [{ s: "a", n: 1 }], total: 1 })) as PageView).rows;
      const value = {
        rows: [
          { s: make().get(0).s, n: 0 },
          { s: make().get(0).s, n: 0 },
        ],
        total: 0,
      };
      expect(failure(() => parser.serialize(value))).toMatchObject({
        message: "invalid pooled strings must share one decoded root pool input",
      });
    });

    it.each<[string, unknown, object]>([
      ["a row's number out of range", { s: "a", n: -1 }, { message: "invalid u32 input" }],
      ["a row that is no object", 7, { message: "invalid struct value input" }],
      [
        "a text with an unpaired surrogate",
        { s: "ab\uD800c", n: 1 },
        { message: "string contains an unpaired UTF-16 surrogate", offset: 2 },
      ],
    ])("refuses %s among good rows", (_name, bad, expected) => {
      const value = { rows: [{ s: "x", n: 1 }, bad, { s: "y", n: 2 }], total: 3 };
      expect(failure(() => parser.serializedSize(value))).toMatchObject({ code: "INPUT", ...expected });
    });

    describe("a pool of many texts", () => {
      // Short texts of one and two bytes a unit and with pairs, long ones between them, and a total
      // far past what is encoded at once: the pool is the texts' UTF-8 in order, whatever the pieces.
      const texts = Array.from({ length: 3000 }, (_v, i) => {
        if (i % 500 === 7) return `lungo ${"è😀x".repeat(700 + i)}`;
        if (i % 3 === 0) return `riga ${i}`;
        return i % 3 === 1 ? `città ${i} 😀` : "";
      });
      const value = { rows: texts.map((s, n) => ({ s, n })), total: texts.length };
      const pool = new TextEncoder().encode(texts.join(""));

      const check = (bytes: Uint8Array): void => {
        const dv = new DataView(bytes.buffer, bytes.byteOffset);
        expect(dv.getUint32(8, true)).toBe(pool.length);
        expect(hex(bytes.subarray(32, 32 + pool.length))).toBe(hex(pool));
        const rows = (parser.parse(bytes) as PageView).rows;
        expect([...rows].map((r) => r.s.value)).toEqual(texts);
      };

      it("writes the texts' UTF-8 in order, fresh and from a session after a refused message", () => {
        const fresh = parser.serialize(value);
        check(fresh);
        const session = parser.createSession();
        const bad = { rows: [...value.rows, { s: "\uD83D", n: 0 }], total: 0 };
        expect(failure(() => session.serialize(bad))).toMatchObject({ code: "INPUT" });
        expect(hex(session.serialize(value))).toBe(hex(fresh));
        const small = { rows: [{ s: "dopo", n: 1 }], total: 1 };
        expect(hex(session.serialize(small))).toBe(hex(parser.serialize(small)));
      });

      it.each<[string, string, number]>([
        ["a lone low surrogate in a short text", "ok\uDC00", 2],
        ["a high surrogate at the end of a long text", `${"a".repeat(2000)}\uD800`, 2000],
        ["a high surrogate before a text that starts low", "x\uD83D", 1],
      ])("refuses %s among many texts", (_name, text, offset) => {
        const rows = [...value.rows];
        rows.splice(1500, 0, { s: text, n: 0 }, { s: "\uDE00 dopo", n: 0 });
        expect(failure(() => parser.serialize({ rows, total: 0 }))).toMatchObject({
          code: "INPUT",
          message: "string contains an unpaired UTF-16 surrogate",
          offset,
        });
      });
    });

    it("refuses a pooled text that changed after prepare", () => {
      const session = parser.createSession();
      const value = { rows: [{ s: "ab", n: 1 }], total: 1 };
      session.prepare(value);
      (value.rows[0] as { s: string }).s = "cd";
      expect(failure(() => session.serializePreparedInto(value, new Uint8Array(128)))).toMatchObject({
        message: "invalid pooled string changed after measurement input",
      });
    });

    it("writes the logical root value of a strictly canonical message as its own bytes", () => {
      const strict = compileParser(page, { strictCanonical: true });
      const bytes = strict.serialize({ rows: [{ s: "z", n: 1 }], total: 1 });
      const view = strict.parse(bytes);
      expect(strict.serialize(view)).toEqual(bytes);
      expect(strict.serializedSize(view)).toBe(bytes.length);
    });
  });
});
