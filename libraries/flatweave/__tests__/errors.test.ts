import { describe, expect, it } from "vitest";
import {
  compileParser,
  enumType,
  FlatweaveError,
  FlatweaveErrorCode,
  layoutSchema,
  padded,
  pooledRoot,
  pooledStr,
  scalars,
  sliceRef,
  stringRef,
  structType,
  unit,
} from "../index";
import { message } from "../runtime/__tests__/bytes";
import type { SequenceView } from "../compiler/types";

const le = scalars.little;
const str = stringRef("little");
const named = compileParser(structType("Named", { a: le.u32, s: str }, { minimumAlignment: 8 }));
const two = structType("Two", { x: str, y: str });
const table32 = compileParser(two, { chunkFormat: "table32" });
const tableBytes = (mutate: (dv: DataView, length: number) => void): Uint8Array => {
  const bytes = table32.serialize({ x: "ab", y: "cd" });
  mutate(new DataView(bytes.buffer), bytes.length);
  return bytes;
};
const page = compileParser(pooledRoot("PooledRoot", sliceRef(structType("R", { s: pooledStr() }), "little")));
const pooledOutOfOrder = (() => {
  const bytes = page.serialize([{ s: "a" }, { s: "b" }]);
  const dv = new DataView(bytes.buffer);
  dv.setUint32(bytes.length - 8, 0, true);
  return bytes;
})();

const cases: [FlatweaveErrorCode, () => unknown][] = [
  ["TRUNCATED", () => named.parse(new Uint8Array(8))],
  ["OVERFLOW", () => layoutSchema(padded(le.u64, Number.MAX_SAFE_INTEGER))],
  [
    "OUT_OF_RANGE",
    () => (compileParser(sliceRef(le.u32, "little")).parse(new Uint8Array(16)) as SequenceView).get(0),
  ],
  [
    "BAD_ALIGNMENT",
    () =>
      compileParser(sliceRef(le.u64, "little")).parse(
        message(25, [
          [0, 8, 17],
          [8, 8, 1],
        ]),
      ),
  ],
  ["INVALID_BOOL", () => compileParser(scalars.bool).parse(new Uint8Array([2]))],
  ["INVALID_CHAR", () => compileParser(le.char).parse(message(4, [[0, 4, 0xd800]]))],
  [
    "INVALID_UTF8",
    () =>
      named.parse(
        message(25, [
          [8, 8, 16],
          [16, 8, 1],
          [24, 1, 0xff],
        ]),
      ),
  ],
  [
    "UNKNOWN_ENUM_TAG",
    () =>
      compileParser(enumType("E", le.u8, { A: { discriminant: 0, type: unit } })).parse(new Uint8Array([1])),
  ],
  ["BAD_TABLE_FOOTER", () => table32.parse(new Uint8Array(6))],
  ["BAD_TABLE_SUM", () => table32.parse(tableBytes((dv, n) => dv.setUint32(n - 16, 33, true)))],
  ["BAD_CHUNK_INDEX", () => named.parse(message(24, [[8, 8, 1]]))],
  ["BAD_CHUNK_SIZE", () => table32.parse(tableBytes((dv) => dv.setBigInt64(8, 3n, true)))],
  ["REUSED_CHUNK", () => table32.parse(tableBytes((dv) => dv.setBigInt64(16, 1n, true)))],
  [
    "UNREFERENCED_CHUNK",
    () => table32.parse(tableBytes((dv) => (dv.setBigInt64(16, 0n, true), dv.setBigInt64(24, 0n, true)))),
  ],
  [
    "BACKWARD_REFERENCE",
    () =>
      named.parse(
        message(25, [
          [8, 8, -1],
          [16, 8, 1],
        ]),
      ),
  ],
  ["TRAILING_BYTES", () => named.parse(new Uint8Array(25))],
  ["NON_CANONICAL", () => page.parse(pooledOutOfOrder)],
  ["TYPE_LAYOUT", () => compileParser(le.u8, {}, { bytes: new Uint8Array(7), endian: "little" })],
  ["SCHEMA", () => compileParser(le.u8, { codegen: "aot" })],
  ["INPUT", () => named.parse(5 as never)],
  [
    "SESSION_INVALIDATED",
    () => {
      const s = named.createSession();
      s.release();
      s.parse(new Uint8Array(24));
    },
  ],
  ["UNSUPPORTED_BUFFER", () => named.parse(new Uint8Array(new SharedArrayBuffer(24)))],
];

describe("FlatweaveError", () => {
  it("has the 22 codes", () => {
    expect(Object.values(FlatweaveErrorCode).sort()).toEqual(cases.map(([code]) => code).sort());
  });

  it.each(cases)("raises %s", (code, run) => {
    let caught: unknown;
    try {
      run();
    } catch (error) {
      caught = error;
    }
    expect(caught).toBeInstanceOf(FlatweaveError);
    expect((caught as FlatweaveError).name).toBe("FlatweaveError");
    expect((caught as FlatweaveError).code).toBe(code);
  });
});
