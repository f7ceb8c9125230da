import { describe, expect, it } from "vitest";
import {
  elementRef,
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
import { failure, message } from "./bytes";
import { onBothBackends } from "../../compiler/__tests__/backends";
import { FlatweaveError, FlatweaveErrorCode } from "../../errors";
import { createContext } from "../context";
import { createValidationState, type ValidationState } from "../ValidationState";
import { guarded, type RecordValidator } from "../validateMessage";
import type { ParserOptions } from "../../compiler/types";

// Every case runs against the generated code and against the portable closures.
onBothBackends((compileParser) => {
  const le = scalars.little;
  const str = stringRef("little");
  // {a: u32, s: string}: a at 0, s at 8, size 24.
  const named = structType("Named", { a: le.u32, s: str }, { minimumAlignment: 8 });
  // {x: string, y: string}: x at 0, y at 16, size 32.
  const twoStrings = structType("Two", { x: str, y: str });
  const words = structType("Words", { pad: le.u8, w: sliceRef(le.u64, "little") });
  const flags = structType("Flags", { b: scalars.bool, c: le.char });
  const choice = enumType("Choice", le.u8, {
    A: { discriminant: 0, type: unit },
    B: { discriminant: 5, type: le.u32 },
  });
  const units = structType("Units", { u: sliceRef(unit, "little") });

  function chain(depth: number): SchemaType {
    let node: SchemaType = le.u8;
    for (let i = 0; i < depth; i++) node = elementRef(node, "little");
    return node;
  }

  const rows = structType("Row", { a: pooledStr(), b: pooledStr() }, { minimumAlignment: 4 });
  const page = pooledRoot("PooledRoot", sliceRef(rows, "little"));

  /**
   * A pooled message: pool text "aé😀" (UTF-16 length 4, UTF-8 7 bytes) at 32, the root's slice reference
   * at the next multiple of 8, then one row of two ranges.
   */
  function pooled(a: [number, number], b: [number, number], poolText = "aé😀"): Uint8Array {
    const pool = new TextEncoder().encode(poolText);
    const slice = Math.ceil((32 + pool.length) / 8) * 8;
    const row = slice + 16;
    const bytes = message(row + 16, [
      [0, 8, pool.length === 0 ? 0 : 32],
      [8, 8, pool.length],
      [16, 8, slice - 16],
      [slice, 8, 16],
      [slice + 8, 8, 1],
      [row, 4, a[0]],
      [row + 4, 4, a[1]],
      [row + 8, 4, b[0]],
      [row + 12, 4, b[1]],
    ]);
    bytes.set(pool, 32);
    return bytes;
  }

  function check(schema: SchemaType, bytes: Uint8Array, options: ParserOptions = {}): void {
    compileParser(schema, options).validate(bytes);
  }

  describe("no-table validation", () => {
    it.each<[string, SchemaType, Uint8Array, ParserOptions?]>([
      ["exactly the root with empty references", named, message(24, [[0, 4, 9]])],
      [
        "a string right after the root",
        named,
        Object.assign(
          message(27, [
            [8, 8, 16],
            [16, 8, 3],
          ]),
          { 24: 0x61 },
        ),
      ],
      [
        "a gap of arbitrary bytes before a block",
        named,
        message(30, [
          [8, 8, 20],
          [16, 8, 2],
          [24, 4, 0xffffffff],
        ]),
      ],
      ["a slice of unit elements with any count", units, message(16, [[8, 8, 1000]])],
      ["an empty pool with no pooled strings", page, message(48, [[16, 8, 16]])],
      [
        "256 nested element references",
        chain(256),
        message(
          16 * 256 + 1,
          Array.from({ length: 256 }, (_v, i) => [i * 16, 8, 16] as [number, 8, number]),
        ),
      ],
      ["trailing bytes when allowed", named, message(25, []), { allowNoTableTrailingBytes: true }],
      ["pooled ranges covering the pool", page, pooled([0, 1], [1, 3])],
      [
        "a byte order mark kept in a string",
        named,
        Object.assign(
          message(27, [
            [8, 8, 16],
            [16, 8, 3],
          ]),
          { 24: 0xef, 25: 0xbb, 26: 0xbf },
        ),
      ],
    ])("accepts %s", (_name, schema, bytes, options) => {
      expect(() => check(schema, bytes, options)).not.toThrow();
    });

    const utf8 = (...tail: number[]): Uint8Array => {
      const bytes = message(24 + tail.length, [
        [8, 8, 16],
        [16, 8, tail.length],
      ]);
      bytes.set(tail, 24);
      return bytes;
    };

    it.each<[string, SchemaType, Uint8Array, string, string, number, ParserOptions?]>([
      [
        "a message shorter than the root",
        named,
        message(23, []),
        "TRUNCATED",
        "message is smaller than the root",
        -1,
      ],
      [
        "one trailing zero byte",
        named,
        message(25, []),
        "TRAILING_BYTES",
        "NoTable message has unreferenced trailing bytes",
        24,
      ],
      [
        "an empty string with offset 1",
        named,
        message(24, [[8, 8, 1]]),
        "BAD_CHUNK_INDEX",
        "empty reference metadata is not zero",
        8,
      ],
      [
        "a non-empty string with offset 0",
        named,
        message(25, [[16, 8, 1]]),
        "BAD_CHUNK_INDEX",
        "non-empty reference uses the zero sentinel",
        8,
      ],
      [
        "overlapping targets",
        twoStrings,
        message(34, [
          [0, 8, 32],
          [8, 8, 2],
          [16, 8, 17],
          [24, 8, 1],
        ]),
        "BACKWARD_REFERENCE",
        "NoTable reference overlaps or points behind the traversal frontier",
        16,
      ],
      [
        "targets in reverse order",
        twoStrings,
        message(34, [
          [0, 8, 33],
          [8, 8, 1],
          [16, 8, 16],
          [24, 8, 1],
        ]),
        "BACKWARD_REFERENCE",
        "NoTable reference overlaps or points behind the traversal frontier",
        16,
      ],
      [
        "a negative offset",
        named,
        message(25, [
          [8, 8, -8],
          [16, 8, 1],
        ]),
        "BACKWARD_REFERENCE",
        "NoTable reference overlaps or points behind the traversal frontier",
        8,
      ],
      [
        "a misaligned slice target",
        words,
        message(33, [
          [0, 8, 0],
          [8, 8, 17],
          [16, 8, 1],
        ]),
        "BAD_ALIGNMENT",
        "NoTable target is misaligned",
        25,
      ],
      [
        "a target past the end",
        named,
        message(26, [
          [8, 8, 16],
          [16, 8, 3],
        ]),
        "TRUNCATED",
        "NoTable target extends beyond the message",
        24,
      ],
      [
        "an offset beyond 2^53-1",
        named,
        message(24, [
          [8, 8, 2n ** 53n],
          [16, 8, 1],
        ]),
        "OUT_OF_RANGE",
        "reference metadata word exceeds 2^53-1",
        8,
      ],
      [
        "a count beyond 2^53-1",
        named,
        message(24, [
          [8, 8, 16],
          [16, 8, 2n ** 60n],
        ]),
        "OUT_OF_RANGE",
        "reference metadata word exceeds 2^53-1",
        16,
      ],
      [
        "a slice size beyond 2^53-1",
        words,
        message(24, [[16, 8, 2n ** 51n]]),
        "OVERFLOW",
        "slice target size overflow",
        8,
      ],
      [
        "bool byte 2",
        flags,
        message(8, [[0, 1, 2]]),
        "INVALID_BOOL",
        "bool must be encoded as exactly zero or one",
        0,
      ],
      [
        "char 0xD800",
        flags,
        message(8, [[4, 4, 0xd800]]),
        "INVALID_CHAR",
        "char is not a Unicode scalar value",
        4,
      ],
      [
        "char above 0x10FFFF",
        flags,
        message(8, [[4, 4, 0x110000]]),
        "INVALID_CHAR",
        "char is not a Unicode scalar value",
        4,
      ],
      [
        "an enum tag with no variant",
        choice,
        message(8, [[0, 1, 1]]),
        "UNKNOWN_ENUM_TAG",
        "enum tag has no declared discriminant",
        0,
      ],
      ["overlong UTF-8", named, utf8(0xc0, 0x80), "INVALID_UTF8", "invalid UTF-8", 24],
      ["an encoded surrogate", named, utf8(0x61, 0xed, 0xa0, 0x80), "INVALID_UTF8", "invalid UTF-8", 25],
      [
        "a code point above U+10FFFF",
        named,
        utf8(0xf4, 0x90, 0x80, 0x80),
        "INVALID_UTF8",
        "invalid UTF-8",
        24,
      ],
      ["a sequence cut by the end", named, utf8(0x61, 0xe2, 0x82), "INVALID_UTF8", "invalid UTF-8", 25],
      [
        "257 nested element references",
        chain(257),
        message(
          16 * 257 + 1,
          Array.from({ length: 257 }, (_v, i) => [i * 16, 8, 16] as [number, 8, number]),
        ),
        "OUT_OF_RANGE",
        "maximum dynamic reference depth exceeded",
        4096,
      ],
      [
        "a message above maximumMessageBytes",
        named,
        message(25, []),
        "OUT_OF_RANGE",
        "message exceeds maximumMessageBytes",
        -1,
        { maximumMessageBytes: 24 },
      ],
      [
        "pooled ranges that skip a code unit",
        page,
        pooled([0, 1], [2, 2]),
        "NON_CANONICAL",
        "pooled string ranges are not in canonical traversal order",
        64,
      ],
      [
        "overlapping pooled ranges",
        page,
        pooled([0, 2], [1, 3]),
        "NON_CANONICAL",
        "pooled string ranges are not in canonical traversal order",
        64,
      ],
      [
        "pooled ranges leaving the tail unused",
        page,
        pooled([0, 1], [1, 1]),
        "NON_CANONICAL",
        "pooled string ranges do not fully consume the decoded pool is not canonical",
        -1,
      ],
      [
        "a pooled range past the pool",
        page,
        pooled([0, 1], [1, 4]),
        "OUT_OF_RANGE",
        "pooled string range exceeds the decoded root pool",
        64,
      ],
      [
        "a pooled range splitting a pair",
        page,
        pooled([0, 3], [3, 1]),
        "OUT_OF_RANGE",
        "pooled string range splits a Unicode scalar value",
        56,
      ],
      [
        "invalid UTF-8 in the pool",
        page,
        pooled([0, 1], [1, 0], "\u0000"),
        "INVALID_UTF8",
        "invalid UTF-8 in pooled root stringPool",
        32,
      ],
    ])("refuses %s", (_name, schema, bytes, code, text, offset, options) => {
      if (code === "INVALID_UTF8" && text.includes("pool")) bytes[32] = 0xff;
      expect(failure(() => check(schema, bytes, options))).toEqual({ code, message: text, offset });
    });

    it("refuses shared backing stores unless allowed", () => {
      const shared = new Uint8Array(new SharedArrayBuffer(24));
      expect(failure(() => check(named, shared)).code).toBe("UNSUPPORTED_BUFFER");
      expect(() => check(named, shared, { allowUnstableBuffer: true })).not.toThrow();
      expect(() => compileParser(named).unsafeParse(shared)).not.toThrow();
    });

    it("refuses resizable backing stores", () => {
      const Resizable = ArrayBuffer as unknown as new (
        length: number,
        options: { maxByteLength: number },
      ) => ArrayBuffer;
      const resizable = new Uint8Array(new Resizable(24, { maxByteLength: 64 }));
      expect(failure(() => check(named, resizable)).code).toBe("UNSUPPORTED_BUFFER");
    });

    it.each<[string, unknown]>([
      ["a number", 5],
      ["a plain array", [0, 0]],
      ["null", null],
    ])("refuses %s as byte input", (_name, input) => {
      expect(failure(() => compileParser(named).parse(input as Uint8Array))).toEqual({
        code: "INPUT",
        message: "expected ArrayBuffer, Uint8Array, or DataView",
        offset: -1,
      });
    });

    it("accepts every byte input form on the same window", () => {
      const parser = compileParser(named);
      const buffer = new ArrayBuffer(40);
      new DataView(buffer).setUint32(8, 9, true);
      const window = new Uint8Array(buffer, 8, 24);
      for (const input of [window, new DataView(buffer, 8, 24), buffer.slice(8, 32)]) {
        expect((parser.parse(input) as { a: number }).a).toBe(9);
      }
      expect(
        (parser.parseViews({ bytes: window, dataView: new DataView(buffer, 8, 24) }) as { a: number }).a,
      ).toBe(9);
      expect(
        failure(() => parser.parseViews({ bytes: window, dataView: new DataView(buffer, 0, 24) })),
      ).toEqual({
        code: "INPUT",
        message: "ByteViews must describe the same exact byte window",
        offset: -1,
      });
    });

    it("defers the deep walk in checked-lazy mode until a reference is followed", () => {
      const parser = compileParser(named, { validation: "checked-lazy" });
      const bad = message(26, [
        [0, 4, 3],
        [8, 8, 16],
        [16, 8, 3],
      ]);
      const view = parser.parse(bad) as { a: number; s: unknown };
      expect(view.a).toBe(3);
      expect(failure(() => view.s).code).toBe("TRUNCATED");
      expect(failure(() => view.s).code).toBe("TRUNCATED");
      expect(failure(() => parser.parse(message(24, [[8, 8, 1]]))).message).toBe(
        "empty reference metadata is not zero",
      );
    });

    it("trusts the bytes in unchecked mode", () => {
      const parser = compileParser(flags, { validation: "unchecked" });
      expect((parser.parse(message(8, [[0, 1, 2]])) as { b: boolean }).b).toBe(true);
      expect(failure(() => parser.validate(message(8, [[0, 1, 2]]))).code).toBe("INVALID_BOOL");
    });
  });

  describe("strict canonical form", () => {
    const gappy = structType("Gappy", { a: le.u8, b: le.u32, s: str });
    const canonical = { strictCanonical: true };
    it.each<[string, SchemaType, Uint8Array, string]>([
      ["non-zero struct padding", gappy, message(24, [[1, 1, 1]]), "struct padding is not zero"],
      [
        "non-zero enum padding",
        choice,
        message(8, [
          [0, 1, 0],
          [4, 4, 1],
        ]),
        "enum padding is not zero",
      ],
      ["a non-zero padded tail", padded(le.u32, 4), message(8, [[5, 1, 1]]), "Padded tail is not zero"],
      [
        "a non-minimal allocation",
        gappy,
        message(26, [
          [8, 8, 17],
          [16, 8, 1],
        ]),
        "NoTable non-minimal allocation prefix is not canonical",
      ],
      [
        "a non-zero element reserved word",
        elementRef(le.u32, "little"),
        message(20, [
          [0, 8, 16],
          [8, 8, 1],
        ]),
        "element reference reserved word is not canonical",
      ],
    ])("refuses %s", (_name, schema, bytes, text) => {
      expect(failure(() => check(schema, bytes, canonical))).toMatchObject({
        code: "NON_CANONICAL",
        message: text,
      });
    });

    it("accepts the writer's output", () => {
      const parser = compileParser(gappy, canonical);
      expect(() => parser.validate(parser.serialize({ a: 1, b: 2, s: "xyz" }))).not.toThrow();
    });
  });

  describe("table formats", () => {
    const doc = structType("Doc", {
      a: str,
      b: sliceRef(le.u32, "little"),
      c: elementRef(
        lazy(() => le.u16),
        "little",
      ),
    });
    const value = { a: "hey", b: [1, 2, 3], c: 7 };

    it.each(["table32", "table64"] as const)("round-trips %s messages", (chunkFormat) => {
      const parser = compileParser(doc, { chunkFormat });
      const bytes = parser.serialize(value);
      const view = parser.parse(bytes) as { a: { decode(): string }; b: Iterable<number>; c: number };
      expect([view.a.decode(), [...view.b], view.c]).toEqual(["hey", [1, 2, 3], 7]);
      expect(() => compileParser(doc, { chunkFormat, strictCanonical: true }).validate(bytes)).not.toThrow();
    });

    /** The table32 form of `value`: root 48 bytes, chunks "hey", [1,2,3], 7 and the table after. */
    function table32(): Uint8Array {
      return compileParser(doc, { chunkFormat: "table32" }).serialize(value);
    }

    it.each<[string, (b: Uint8Array, dv: DataView) => void, string, string]>([
      [
        "a length that is not a multiple of 4",
        () => undefined,
        "BAD_TABLE_FOOTER",
        "invalid Table32 message length",
      ],
      [
        "a footer with its high bit set",
        (b, dv) => dv.setUint32(b.length - 4, 0x80000000, true),
        "BAD_TABLE_FOOTER",
        "Table32 footer high bit is set",
      ],
      [
        "a footer larger than the message",
        (b, dv) => dv.setUint32(b.length - 4, b.length + 4, true),
        "BAD_TABLE_FOOTER",
        "invalid Table32 footer",
      ],
      [
        "a chunk referenced twice",
        (_b, dv) => dv.setBigInt64(16, 1n, true),
        "REUSED_CHUNK",
        "non-empty chunk is referenced more than once",
      ],
      [
        "a chunk of the wrong size",
        (_b, dv) => dv.setBigInt64(24, 2n, true),
        "BAD_CHUNK_SIZE",
        "referenced chunk has the wrong exact payload size",
      ],
      [
        "an index outside the table",
        (_b, dv) => dv.setBigInt64(0, 9n, true),
        "BAD_CHUNK_INDEX",
        "reference chunk index is outside the data table",
      ],
      [
        "a wrong root span",
        (b, dv) => dv.setUint32(b.length - 20, 40, true),
        "BAD_TABLE_SUM",
        "Table32 spans do not sum to message length",
      ],
    ])("refuses %s", (name, mutate, code, text) => {
      let bytes = table32();
      if (name.startsWith("a length")) bytes = bytes.subarray(0, bytes.length - 2);
      else mutate(bytes, new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength));
      expect(failure(() => compileParser(doc, { chunkFormat: "table32" }).validate(bytes))).toMatchObject({
        code,
        message: text,
      });
    });

    it("refuses an unreferenced chunk", () => {
      const parser = compileParser(twoStrings, { chunkFormat: "table32" });
      const bytes = parser.serialize({ x: "ab", y: "cd" });
      new DataView(bytes.buffer).setBigInt64(16, 0n, true);
      new DataView(bytes.buffer).setBigInt64(24, 0n, true);
      expect(failure(() => parser.validate(bytes))).toMatchObject({ code: "UNREFERENCED_CHUNK" });
    });
  });
});

describe("the deep walk's guard", () => {
  const state = (): ValidationState => createValidationState(createContext({}), false);
  const endless: RecordValidator = (st, p, depth) => endless(st, p + 1, depth + 1);

  it("reports a walk that runs out of stack as too deep", () => {
    expect(failure(() => guarded(endless, state()))).toMatchObject({
      code: "OUT_OF_RANGE",
      message: "maximum dynamic reference depth exceeded",
    });
  });

  it.each([
    ["a range error of the walk's own", new RangeError("Offset is outside the bounds of the DataView")],
    ["a flatweave error", new FlatweaveError(FlatweaveErrorCode.Truncated, "slice is out of bounds")],
    ["any other error", new TypeError("not a function")],
  ])("lets %s through as it is", (_name, thrown) => {
    const walk: RecordValidator = () => {
      throw thrown;
    };
    let caught: unknown;
    try {
      guarded(walk, state());
    } catch (error) {
      caught = error;
    }
    expect(caught).toBe(thrown);
  });
});
