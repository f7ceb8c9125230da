import fc from "fast-check";
import { describe, expect, it } from "vitest";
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
import type { ScalarCode, ScalarType, SchemaType } from "../../schema/types";
import type { ChunkFormat, Endian } from "../types";
import { onBothBackends } from "./backends";
import { plain } from "./plain";

// Every case runs against the generated code and against the portable closures.
onBothBackends((compileParser) => {
  const RUNS = 100;

  type Family = Record<ScalarCode, ScalarType> & {
    u64: { split: ScalarType };
    i64: { split: ScalarType };
  };

  function allScalars(name: string, f: Family): SchemaType {
    return structType(name, {
      u8: f.u8,
      i8: f.i8,
      u16: f.u16,
      i16: f.i16,
      u32: f.u32,
      i32: f.i32,
      u64: f.u64,
      i64: f.i64,
      su64: f.u64.split,
      si64: f.i64.split,
      u128: f.u128,
      i128: f.i128,
      f32: f.f32,
      f64: f.f64,
      bool: f.bool,
      char: f.char,
    });
  }

  const u32 = fc.integer({ min: 0, max: 0xffffffff });
  const split = fc.record({ upper: u32, lower: u32 });
  const scalarValues = fc.record({
    u8: fc.integer({ min: 0, max: 255 }),
    i8: fc.integer({ min: -128, max: 127 }),
    u16: fc.integer({ min: 0, max: 0xffff }),
    i16: fc.integer({ min: -0x8000, max: 0x7fff }),
    u32,
    i32: fc.integer({ min: -(2 ** 31), max: 2 ** 31 - 1 }),
    u64: fc.bigInt({ min: 0n, max: 2n ** 64n - 1n }),
    i64: fc.bigInt({ min: -(2n ** 63n), max: 2n ** 63n - 1n }),
    su64: split,
    si64: split,
    u128: fc.bigInt({ min: 0n, max: 2n ** 128n - 1n }),
    i128: fc.bigInt({ min: -(2n ** 127n), max: 2n ** 127n - 1n }),
    f32: fc.float().map(Math.fround),
    f64: fc.double(),
    bool: fc.boolean(),
    char: fc.integer({ min: 0, max: 0x10ffff }).filter((c) => c < 0xd800 || c > 0xdfff),
  });

  function roundTrips(schema: SchemaType, values: fc.Arbitrary<unknown>, options = {}): void {
    const parser = compileParser(schema, options);
    fc.assert(
      fc.property(values, (value) => {
        const bytes = parser.serialize(value);
        const view = parser.parse(bytes);
        expect(plain(view)).toEqual(plain(value));
        expect(parser.serialize(view)).toEqual(bytes);
      }),
      { numRuns: RUNS },
    );
  }

  describe("round trips", () => {
    const families: [string, Family, object][] = [
      ["message little", scalars as unknown as Family, { messageEndian: "little" }],
      ["message big", scalars as unknown as Family, { messageEndian: "big" }],
      ["little", scalars.little as unknown as Family, {}],
      ["big", scalars.big as unknown as Family, {}],
      ["producer-native", scalars.native as unknown as Family, { producerNativeEndian: "big" }],
    ];
    it.each(families)("every scalar of the %s family", (name, family, options) => {
      roundTrips(allScalars(`All ${name}`, family), scalarValues, options);
    });

    it("adaptive scalars", () => {
      const a = scalars.adaptive;
      const schema = structType("Adaptive", {
        u64: a.u64,
        i64: a.i64,
        f64: a.f64,
        u128: a.u128,
        i128: a.i128,
        s: a.i64.split,
      });
      roundTrips(
        schema,
        fc.record({
          u64: fc.bigInt({ min: 0n, max: 2n ** 64n - 1n }),
          i64: fc.bigInt({ min: -(2n ** 63n), max: 2n ** 63n - 1n }),
          f64: fc.double(),
          u128: fc.bigInt({ min: 0n, max: 2n ** 128n - 1n }),
          i128: fc.bigInt({ min: -(2n ** 127n), max: 2n ** 127n - 1n }),
          s: split,
        }),
      );
    });

    const optionalText = enumType(
      "OptionalString",
      scalars.u8,
      { None: { discriminant: 0, type: unit }, Some: { discriminant: 1, type: stringRef("little") } },
      { minimumAlignment: 8 },
    );
    const treeFields: Record<string, SchemaType> = {};
    const tree = structType("Tree", treeFields, { minimumAlignment: 8 });
    Object.assign(treeFields, {
      label: optionalText,
      weight: padded(scalars.little.i32, 4),
      data: sliceRef(scalars.little.u8, "little"),
      kids: sliceRef(
        lazy(() => tree),
        "little",
      ),
    });
    const { node } = fc.letrec<{ node: unknown }>((tie) => ({
      node: fc.record({
        label: fc.oneof(
          fc.constant({ variant: "None" }),
          fc.record({ variant: fc.constant("Some"), value: fc.string({ unit: "binary" }) }),
        ),
        weight: fc.integer({ min: -(2 ** 31), max: 2 ** 31 - 1 }),
        data: fc.uint8Array({ maxLength: 9 }),
        kids: fc.oneof(
          { depthIdentifier: "tree", maxDepth: 3 },
          fc.constant([]),
          fc.array(tie("node"), { maxLength: 3 }),
        ),
      }),
    }));

    it.each<[ChunkFormat, Endian]>([
      ["no-table", "little"],
      ["no-table", "big"],
      ["table32", "little"],
      ["table64", "big"],
    ])("recursive trees with enums and nested references as %s %s", (chunkFormat, messageEndian) => {
      roundTrips(tree, node, { chunkFormat, messageEndian });
    });

    const row = structType("Row", {
      id: scalars.little.u32,
      name: pooledStr(),
      code: pooledStr(),
      qty: scalars.little.i64.split,
    });
    const page = pooledRoot(
      "PooledRoot",
      structType("Page", { rows: sliceRef(row, "little"), total: padded(scalars.little.u32, 4) }),
    );
    const rows = fc.array(
      fc.record({
        id: u32,
        name: fc.string({ unit: "binary" }),
        code: fc.string({ unit: "binary", maxLength: 3 }),
        qty: split,
      }),
      { maxLength: 12 },
    );

    it.each<ChunkFormat>(["no-table", "table32", "table64"])(
      "pooled roots with surrogate pairs as %s",
      (chunkFormat) => {
        roundTrips(page, fc.record({ rows, total: u32 }), { chunkFormat });
      },
    );
  });
});
