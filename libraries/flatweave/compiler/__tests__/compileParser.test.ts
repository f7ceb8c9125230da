import { describe, expect, it } from "vitest";
import { failure } from "../../runtime/__tests__/bytes";
import {
  elementRef,
  enumType,
  padded,
  pooledRoot,
  pooledStr,
  sliceRef,
  stringRef,
  structType,
} from "../../schema/builders";
import { scalars, unit } from "../../schema/scalars";
import type { SchemaType } from "../../schema/types";
import { compileParser } from "../compileParser";
import { onBothBackends } from "./backends";
import type { EnumView, ParserOptions, SequenceView } from "../types";
import type { Utf8ViewImpl } from "../../runtime/Utf8ViewImpl";

const le = scalars.little;
const str = stringRef("little");
const point = structType("Point", { x: le.i32, y: le.i32 });
const optional = enumType(
  "OptionalU32",
  le.u8,
  { None: { discriminant: 0, type: unit }, Some: { discriminant: 1, type: le.u32 } },
  { minimumAlignment: 4 },
);
const record = structType(
  "Record",
  {
    id: le.u32,
    name: str,
    points: sliceRef(point, "little"),
    maybe: optional,
    bytes: sliceRef(le.u8, "little"),
  },
  { minimumAlignment: 8 },
);
const sample = {
  id: 42,
  name: "Ciao",
  points: [
    { x: 1, y: -1 },
    { x: 2, y: -2 },
  ],
  maybe: { variant: "Some", value: 5 },
  bytes: new Uint8Array([1, 2, 3]),
};

interface RecordView {
  id: number;
  name: Utf8ViewImpl;
  points: SequenceView<{ x: number; y: number }>;
  maybe: EnumView<number>;
  bytes: Uint8Array;
}

describe("compileParser options", () => {
  it("normalises and freezes the defaults", () => {
    const parser = compileParser(point);
    expect(parser.options).toEqual({
      revision: "flatweave-2026-07-15",
      messageEndian: "little",
      chunkFormat: "no-table",
      validation: "checked-deep",
      codegen: "function-constructor",
      producerNativeEndian: undefined,
      strictCanonical: false,
      allowNoTableTrailingBytes: false,
      allowUnstableBuffer: false,
      maximumMessageBytes: 2147483647,
      maximumReferenceDepth: 256,
      retainGeneratedSource: false,
      maximumGeneratedSourceBytes: 1000000,
    });
    expect(Object.isFrozen(parser.options)).toBe(true);
    expect(Object.isFrozen(parser)).toBe(true);
    expect([parser.rootSize, parser.rootAlignment, parser.generatedSource]).toEqual([8, 4, undefined]);
  });

  it.each<[string, ParserOptions, string]>([
    ["an empty revision", { revision: "" }, "protocol revision must be negotiated explicitly"],
    [
      "an unknown validation",
      { validation: "fast" as never },
      "validation must be checked-deep, checked-lazy, or unchecked",
    ],
    ["aot", { codegen: "aot" }, "codegen 'aot' requires compileParserAot and an emitted artifact"],
    [
      "a negative message limit",
      { maximumMessageBytes: -1 },
      "maximumMessageBytes must be a non-negative safe integer",
    ],
    [
      "a fractional message limit",
      { maximumMessageBytes: 1.5 },
      "maximumMessageBytes must be a non-negative safe integer",
    ],
    [
      "a table32 limit above 2^31-1",
      { chunkFormat: "table32", maximumMessageBytes: 2 ** 31 },
      "Table32 maximumMessageBytes cannot exceed 2^31-1",
    ],
    ["a zero depth", { maximumReferenceDepth: 0 }, "maximumReferenceDepth must be a positive safe integer"],
    [
      "a source budget of 16383",
      { maximumGeneratedSourceBytes: 16383 },
      "maximumGeneratedSourceBytes must be a safe integer of at least 16384",
    ],
  ])("refuses %s", (_name, options, message) => {
    expect(failure(() => compileParser(point, options))).toMatchObject({ code: "SCHEMA", message });
  });

  it("accepts a source budget of 16384 and refuses texts over it", () => {
    expect(() => compileParser(point, { maximumGeneratedSourceBytes: 16384 })).not.toThrow();
    const wide = structType(
      "Wide",
      Object.fromEntries(Array.from({ length: 200 }, (_v, i) => [`f${i}`, str])),
    );
    expect(failure(() => compileParser(wide, { maximumGeneratedSourceBytes: 16384 }))).toMatchObject({
      code: "SCHEMA",
      message:
        "generated reader exceeds maximumGeneratedSourceBytes; use AOT/portable or raise the explicit budget",
    });
  });

  it("compiles its reader and writer when first used, in either order, with the same results", () => {
    const bytes = compileParser(record).serialize(sample);
    const readFirst = compileParser(record);
    const writeFirst = compileParser(record);
    const session = compileParser(record).createSession();
    expect(session.serialize(sample)).toEqual(bytes);
    const read = (view: RecordView): unknown => [view.id, view.name.decode(), [...view.points].length];
    expect(read(readFirst.parse(bytes) as RecordView)).toEqual([42, "Ciao", 2]);
    expect(readFirst.serialize(sample)).toEqual(bytes);
    expect(writeFirst.serializedSize(sample)).toBe(bytes.length);
    expect(read(writeFirst.parse(bytes) as RecordView)).toEqual([42, "Ciao", 2]);
    expect(read(session.parse(bytes) as RecordView)).toEqual([42, "Ciao", 2]);
    // A writer over the budget is still refused by compileParser itself, before anything is used.
    const wide = structType(
      "Wide",
      Object.fromEntries(Array.from({ length: 120 }, (_v, i) => [`f${i}`, sliceRef(point, "little")])),
    );
    expect(failure(() => compileParser(wide, { maximumGeneratedSourceBytes: 30000 })).message).toMatch(
      /^generated (reader|writer) exceeds maximumGeneratedSourceBytes/,
    );
  });

  it("keeps the generated source and names the compiled code", () => {
    const flags = structType("Flags", { on: scalars.bool });
    const compiled = compileParser(flags, { retainGeneratedSource: true });
    const [reader, writer] = (compiled.generatedSource as string).split('\n\n"use strict";');
    expect(reader).toContain("function d0(st, p, depth)");
    expect(writer).toContain("function m0(v, ws)");
    let stack = "";
    try {
      compiled.parse(new Uint8Array([2]));
    } catch (error) {
      stack = String((error as Error).stack);
    }
    expect(stack).toContain("flatweave/0/no-table/little.generated.js");
  });

  it("names the portable backend in place of source text, with no source budget", () => {
    const wide = structType(
      "Wide",
      Object.fromEntries(Array.from({ length: 200 }, (_v, i) => [`f${i}`, str])),
    );
    const portable = compileParser(wide, {
      codegen: "portable",
      retainGeneratedSource: true,
      maximumGeneratedSourceBytes: 16384,
    });
    expect(portable.generatedSource).toBe(
      "/* portable closure backend: no dynamic source generation */\n\n/* portable closure writer: no dynamic source generation */",
    );
    const page = pooledRoot("PooledRoot", sliceRef(structType("R", { s: pooledStr() }), "little"));
    expect(
      compileParser(page, { codegen: "portable", retainGeneratedSource: true }).generatedSource,
    ).toContain("/* portable closure pooled-root writer: no dynamic source generation */");
    expect(compileParser(point, { codegen: "auto" }).options.codegen).toBe("function-constructor");
  });

  it("refuses a pooled string outside a pooled root", () => {
    const loose = structType("Loose", { s: pooledStr() });
    expect(failure(() => compileParser(loose, { codegen: "portable" })).message).toBe(
      "PooledStr is valid only inside the logical root of a pooled root",
    );
    expect(failure(() => compileParser(loose))).toMatchObject({
      code: "SCHEMA",
      message: "PooledStr is valid only inside the logical root of a pooled root",
    });
  });

  it("refuses to copy a canonical root whose session moved on", () => {
    const page = pooledRoot("PooledRoot", structType("P", { s: pooledStr() }));
    const strict = compileParser(page, { strictCanonical: true });
    const session = strict.createSession();
    const first = strict.serialize({ s: "uno" });
    const view = session.parse(first);
    expect(strict.serialize(view)).toEqual(first);
    session.parse(strict.serialize({ s: "due" }));
    expect(failure(() => strict.serialize(view))).toMatchObject({ code: "SESSION_INVALIDATED" });
  });

  it("requires producerNativeEndian for native-endian types", () => {
    const native = structType("Native", { a: scalars.native.u32 });
    expect(failure(() => compileParser(native))).toMatchObject({
      code: "SCHEMA",
      message: "producerNativeEndian is required by a native-endian schema type",
    });
    const parser = compileParser(native, { producerNativeEndian: "big" });
    expect(Array.from(parser.serialize({ a: 1 }))).toEqual([0, 0, 0, 1]);
  });

  it("resolves message order from messageEndian", () => {
    const parser = compileParser(structType("M", { a: scalars.u16, b: scalars.little.u16 }), {
      messageEndian: "big",
    });
    expect(Array.from(parser.serialize({ a: 1, b: 1 }))).toEqual([0, 1, 1, 0]);
  });
});

// Views, cursors and sessions behave the same on both backends.
onBothBackends((compileParser) => {
  describe("views", () => {
    const parser = compileParser(record);
    const bytes = parser.serialize(sample);

    it("reads every field lazily", () => {
      const view = parser.parse(bytes) as RecordView;
      expect(view.id).toBe(42);
      expect([view.name.byteLength, view.name.decode(), view.name.decodeIntoCache()]).toEqual([
        4,
        "Ciao",
        "Ciao",
      ]);
      expect(view.name).toBe(view.name);
      expect(view.points.length).toBe(2);
      expect([...view.points].map((p) => [p.x, p.y])).toEqual([
        [1, -1],
        [2, -2],
      ]);
      expect([view.maybe.tag, view.maybe.variant, view.maybe.value]).toEqual([1, "Some", 5]);
      expect(view.maybe.snapshot()).toEqual({ variant: "Some", value: 5 });
      expect(Array.from(view.bytes)).toEqual([1, 2, 3]);
      expect(view.bytes.buffer).toBe(bytes.buffer);
      expect(Object.keys(Object.getOwnPropertyDescriptors(Object.getPrototypeOf(view))).slice(1)).toEqual([
        "id",
        "name",
        "points",
        "maybe",
        "bytes",
      ]);
    });

    it.each([-1, 2, 1.5, Number.NaN, 2 ** 32, "0"])("refuses get(%s) and getInto(%s)", (index) => {
      const view = parser.parse(bytes) as RecordView;
      const cursor = view.points.get(0);
      expect(failure(() => view.points.get(index as number))).toMatchObject({
        code: "OUT_OF_RANGE",
        message: "index is outside the view",
      });
      expect(failure(() => view.points.getInto(index as number, cursor))).toMatchObject({
        code: "OUT_OF_RANGE",
        message: "index is outside the view",
      });
    });

    it("keeps each enum view on the row it was read from, until its session parses again", () => {
      const rows = compileParser(sliceRef(structType("Row", { id: le.u32, maybe: optional }), "little"));
      type Row = { id: number; maybe: EnumView<number> };
      const encoded = rows.serialize([
        { id: 1, maybe: { variant: "Some", value: 7 } },
        { id: 2, maybe: { variant: "None" } },
      ]);
      const session = rows.createSession();
      const list = session.parse(encoded) as SequenceView<Row>;
      const cursor = list.get(0);
      const first = cursor.maybe;
      list.getInto(1, cursor);
      expect([cursor.maybe.variant, cursor.maybe.value, cursor.maybe.snapshot()]).toEqual([
        "None",
        undefined,
        { variant: "None" },
      ]);
      expect([first.tag, first.variant, first.value]).toEqual([1, "Some", 7]);
      session.parse(encoded);
      expect(failure(() => first.value)).toMatchObject({ code: "SESSION_INVALIDATED" });
      expect(failure(() => cursor.maybe)).toMatchObject({ code: "SESSION_INVALIDATED" });
    });

    it("rebinds an element view with getInto", () => {
      const view = parser.parse(bytes) as RecordView;
      const cursor = view.points.get(0);
      expect(view.points.getInto(1, cursor)).toBe(cursor);
      expect(cursor.x).toBe(2);
      expect(failure(() => view.points.getInto(0, {}))).toMatchObject({
        code: "INPUT",
        message: "cursor belongs to a different compiled layout",
      });
    });

    it("reads a tuple struct as a list", () => {
      const pair = compileParser(structType("IdLabel", { 0: padded(le.u32, 4), 1: str }));
      const view = pair.parse(pair.serialize({ 0: 7, 1: "x" })) as { length: number } & Iterable<unknown>;
      expect(view.length).toBe(2);
      expect([...view].map((v) => (typeof v === "number" ? v : String(v)))).toEqual([7, "x"]);
    });

    it("reads an unknown tag through an unchecked parse, but not its variant", () => {
      const unchecked = compileParser(optional, { validation: "unchecked" });
      const view = unchecked.parse(new Uint8Array([9, 0, 0, 0, 0, 0, 0, 0])) as EnumView;
      expect(view.tag).toBe(9);
      expect(failure(() => view.variant)).toMatchObject({ code: "UNKNOWN_ENUM_TAG" });
      expect(failure(() => view.value)).toMatchObject({ code: "UNKNOWN_ENUM_TAG" });
    });

    it.each<[string, SchemaType, unknown, unknown]>([
      [
        "a split i64 of -1",
        le.i64.split,
        { upper: 4294967295, lower: 4294967295 },
        { upper: 4294967295, lower: 4294967295 },
      ],
      ["a u64", le.u64, 2n ** 64n - 1n, 2n ** 64n - 1n],
      ["an i128", le.i128, -(2n ** 127n), -(2n ** 127n)],
      ["a char", le.char, 0x1f600, 0x1f600],
      ["a bool", scalars.bool, true, true],
      ["an f32", le.f32, 1.1, Math.fround(1.1)],
      ["padded", padded(le.u16, 6), 9, 9],
      ["an element reference", elementRef(le.u32, "little"), 11, 11],
    ])("reads a root of %s as its value", (_name, schema, value, expected) => {
      const p = compileParser(schema);
      expect(p.parse(p.serialize(value))).toEqual(expected);
    });

    it("reads a big-endian split i64 upper word first", () => {
      const p = compileParser(scalars.big.i64.split);
      expect(Array.from(p.serialize({ upper: 1, lower: 2 }))).toEqual([0, 0, 0, 1, 0, 0, 0, 2]);
    });
  });

  describe("cursors, scan and sessions", () => {
    const parser = compileParser(record);
    const first = parser.serialize(sample);
    const second = parser.serialize({ ...sample, id: 43, name: "Addio" });

    it("rebinds a root cursor", () => {
      const cursor = parser.createCursor() as RecordView;
      expect(parser.parseInto(first, cursor)).toBe(cursor);
      expect(cursor.id).toBe(42);
      parser.parseInto(second, cursor);
      expect(cursor.name.decode()).toBe("Addio");
      expect(failure(() => compileParser(point).parseInto(first, cursor))).toMatchObject({
        message: "cursor belongs to a different compiled layout",
      });
    });

    it("uses value cursors for roots without a view class", () => {
      const strings = compileParser(str);
      const cursor = strings.createCursor() as { value: Utf8ViewImpl };
      strings.parseInto(strings.serialize("abc"), cursor);
      expect(cursor.value.decode()).toBe("abc");
      expect(failure(() => strings.parseInto(first, parser.createCursor()))).toMatchObject({
        message: "a value cursor is required for this parser",
      });
      expect(failure(() => strings.parseInto(first, {}))).toMatchObject({
        message: "cursor belongs to a different compiled layout",
      });
    });

    it("offers every entry on a pair of byte views", () => {
      const views = {
        bytes: first,
        dataView: new DataView(first.buffer, first.byteOffset, first.byteLength),
      };
      const cursor = parser.createCursor() as RecordView;
      expect(parser.parseViewsInto(views, cursor).id).toBe(42);
      expect(parser.unsafeParseInto(second, cursor).id).toBe(43);
      expect(parser.unsafeParseViewsInto(views, cursor).id).toBe(42);
      expect((parser.unsafeParseViews(views) as RecordView).id).toBe(42);
      expect(parser.scanViewsInto(views, {})).toEqual({ id: 42 });
      const session = parser.createSession();
      expect((session.parseViews(views) as RecordView).id).toBe(42);
      expect((session.unsafeParseViews(views) as RecordView).id).toBe(42);
    });

    it("scans the scalar fields of the root", () => {
      expect(parser.scan(first)).toEqual({ id: 42 });
      const named = compileParser(structType("N", { id: le.u32, name: str }));
      expect(named.scan(named.serialize({ id: 1, name: "n" }))).toEqual({ id: 1 });
      const out = { id: 0 };
      expect(parser.scanInto(second, out)).toBe(out);
      expect(out.id).toBe(43);
      const wrapped = compileParser(elementRef(padded(le.u32, 4), "little"));
      expect(wrapped.scan(wrapped.serialize(5))).toEqual({ value: 5 });
    });

    it.each([
      ["empty", ""],
      ["short ASCII", "Ciao"],
      ["24 ASCII bytes", "ABCDEFGHIJKLMNOPQRSTUVWX"],
      ["25 ASCII bytes", "ABCDEFGHIJKLMNOPQRSTUVWXY"],
      ["a leading byte order mark", "\uFEFFCiao"],
      ["a short accented text", "già"],
      ["ASCII then a pair", "ab\u{1F600}"],
    ])("decodes a text of %s as it was written", (_case, text) => {
      const named = compileParser(structType("Named", { name: str }));
      const view = named.parse(named.serialize({ name: text })) as { name: Utf8ViewImpl };
      expect(view.name.decode()).toBe(text);
    });

    it("refuses a short text with a byte that is not UTF-8 when it is decoded unchecked", () => {
      const named = structType("Named", { name: str });
      const bytes = compileParser(named).serialize({ name: "abc" });
      bytes[bytes.length - 2] = 0xff;
      const view = compileParser(named, { validation: "unchecked" }).parse(bytes) as { name: Utf8ViewImpl };
      expect(failure(() => view.name.decode())).toMatchObject({ code: "INVALID_UTF8" });
    });

    it("invalidates a session's views on its next parse, never the parser's own", () => {
      const session = parser.createSession();
      const a = session.parse(first) as RecordView;
      const name = a.name;
      const points = a.points;
      const own = parser.parse(first) as RecordView;
      const b = session.parse(second) as RecordView;
      expect(b).toBe(a);
      expect(b.id).toBe(43);
      expect(failure(() => name.decode())).toMatchObject({
        code: "SESSION_INVALIDATED",
        message: "UTF-8 view was invalidated by session reuse",
      });
      expect(failure(() => points.length)).toMatchObject({
        message: "view or cursor was invalidated by session reuse",
      });
      parser.parse(second);
      expect(own.name.decode()).toBe("Ciao");
    });

    it("stays usable after a failed parse and refuses every call once released", () => {
      const session = parser.createSession();
      expect(failure(() => session.parse(first.subarray(0, 10))).code).toBe("TRUNCATED");
      expect((session.parse(first) as RecordView).id).toBe(42);
      const view = session.parse(first) as RecordView;
      session.release();
      expect(failure(() => view.id).code).toBe("SESSION_INVALIDATED");
      for (const call of [
        () => session.parse(first),
        () => session.serializedSize(sample),
        () => session.unsafeParse(first),
      ]) {
        expect(failure(call)).toMatchObject({
          code: "SESSION_INVALIDATED",
          message: "parser session was released",
        });
      }
    });

    describe("refuses every read of a session's earlier views", () => {
      const tagged = enumType("Tagged", le.u16, {
        Plain: { discriminant: 3, type: le.u32 },
        At: { discriminant: 9, type: point },
      });
      const row = structType("Row", {
        id: le.u32,
        small: le.u8,
        flag: le.bool,
        ratio: le.f64,
        total: le.i64.split,
        wide: le.u64,
        text: pooledStr(),
        maybe: optional,
        tagged,
        pair: structType("Pair", { 0: le.u16, 1: le.u16 }),
        nothing: unit,
      });
      const page = compileParser(pooledRoot("PooledRoot", sliceRef(row, "little")));
      const value = {
        id: 1,
        small: 2,
        flag: true,
        ratio: 0.5,
        total: { upper: 1, lower: 2 },
        wide: 3n,
        text: "uno",
        maybe: { variant: "Some", value: 4 },
        tagged: { variant: "At", value: { x: 5, y: 6 } },
        pair: { 0: 7, 1: 8 },
        nothing: undefined,
      };
      const bytes = page.serialize([value, value]);
      type RowView = Record<string, unknown> & {
        maybe: EnumView<number>;
        tagged: EnumView<unknown>;
        pair: { length: number; 1: number };
      };
      /** Views of a session's message, each taken before the session moves on. */
      interface Held {
        rows: SequenceView<RowView>;
        row: RowView;
        maybe: EnumView<number>;
        tagged: EnumView<unknown>;
        pair: { length: number; 1: number };
      }
      const reads: [string, (h: Held) => unknown][] = [
        ...[
          "id",
          "small",
          "flag",
          "ratio",
          "total",
          "wide",
          "nothing",
          "text",
          "maybe",
          "tagged",
          "pair",
        ].map((field): [string, (h: Held) => unknown] => [`the field ${field}`, (h) => h.row[field]]),
        ["a tuple's length", (h) => h.pair.length],
        ["a tuple's field", (h) => h.pair[1]],
        ...(["tag", "variant", "value"] as const).flatMap((member): [string, (h: Held) => unknown][] => [
          [`a u8 tag's ${member}`, (h) => h.maybe[member]],
          [`a u16 tag's ${member}`, (h) => h.tagged[member]],
        ]),
        ["a sequence's length", (h) => h.rows.length],
        ["a sequence's get", (h) => h.rows.get(1)],
        ["a sequence's getInto", (h) => h.rows.getInto(1, h.row)],
      ];
      const moves: [string, (session: ReturnType<typeof page.createSession>) => void][] = [
        ["its next parse", (session) => session.parse(bytes)],
        ["a failed next parse", (session) => failure(() => session.parse(bytes.subarray(0, 8)))],
        ["its release", (session) => session.release()],
      ];
      it.each(moves.flatMap(([move, act]) => reads.map(([what, read]) => [what, move, act, read] as const)))(
        "of %s after %s",
        (_what, _move, act, read) => {
          const session = page.createSession();
          const rows = session.parse(bytes) as SequenceView<RowView>;
          const row = rows.get(0);
          const held: Held = { rows, row, maybe: row.maybe, tagged: row.tagged, pair: row.pair };
          expect(() => read(held)).not.toThrow();
          act(session);
          expect(failure(() => read(held))).toMatchObject({
            code: "SESSION_INVALIDATED",
            message: "view or cursor was invalidated by session reuse",
          });
        },
      );
    });

    it("invalidates pooled string views with their session", () => {
      const page = compileParser(
        pooledRoot("PooledRoot", sliceRef(structType("R", { s: pooledStr() }), "little")),
      );
      const session = page.createSession();
      const rows = session.parse(page.serialize([{ s: "uno" }])) as SequenceView<{ s: { value: string } }>;
      const text = rows.get(0).s;
      expect(text.value).toBe("uno");
      session.parse(page.serialize([{ s: "due" }]));
      expect(failure(() => text.value)).toMatchObject({
        message: "pooled string view was invalidated by session reuse",
      });
    });
  });
});
