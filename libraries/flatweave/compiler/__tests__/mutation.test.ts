import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { FlatweaveError } from "../../errors";
import { layoutSchema } from "../../ir/layoutSchema";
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
import { writeTypeLayout } from "../../typelayout/writeTypeLayout";
import { onBothBackends } from "./backends";
import { plain } from "./plain";

// Every case runs against the generated code and against the portable closures.
onBothBackends((compileParser) => {
  const le = scalars.little;
  // Seeded, so a failure reproduces; fast-check reports the counterexample.
  const SEED = 20261215;
  const optional = enumType(
    "OptionalString",
    le.u8,
    { None: { discriminant: 0, type: unit }, Some: { discriminant: 1, type: stringRef("little") } },
    { minimumAlignment: 8 },
  );
  const fields: Record<string, SchemaType> = {};
  const tree = structType("Tree", fields, { minimumAlignment: 8 });
  Object.assign(fields, {
    on: scalars.bool,
    ch: le.char,
    label: optional,
    n: padded(le.f64, 0),
    kids: sliceRef(
      lazy(() => tree),
      "little",
    ),
  });
  const sampleTree = {
    on: true,
    ch: 0x1f600,
    label: { variant: "Some", value: "radice" },
    n: Number.NaN,
    kids: [
      { on: false, ch: 65, label: { variant: "None" }, n: -0, kids: [] },
      { on: true, ch: 66, label: { variant: "Some", value: "é😀" }, n: 1.5, kids: [] },
    ],
  };
  const row = structType("Row", { id: le.u32, name: pooledStr(), note: pooledStr() });
  const page = pooledRoot("PooledRoot", structType("Page", { rows: sliceRef(row, "little"), total: le.u32 }));
  const samplePage = {
    rows: [
      { id: 1, name: "a😀", note: "" },
      { id: 2, name: "bé", note: "c" },
    ],
    total: 2,
  };

  /** A byte flip, a truncation or an extension of the bytes. */
  const mutation = fc.oneof(
    fc.record({ kind: fc.constant("set"), at: fc.nat(), byte: fc.integer({ min: 0, max: 255 }) }),
    fc.record({ kind: fc.constant("cut"), at: fc.nat(), byte: fc.constant(0) }),
    fc.record({ kind: fc.constant("grow"), at: fc.nat({ max: 16 }), byte: fc.integer({ min: 0, max: 255 }) }),
  );
  type Mutation = { kind: string; at: number; byte: number };

  function mutate(source: Uint8Array, changes: Mutation[]): Uint8Array {
    let bytes = source.slice();
    for (const { kind, at, byte } of changes) {
      if (kind === "set" && bytes.length > 0) bytes[at % bytes.length] = byte;
      else if (kind === "cut") bytes = bytes.slice(0, at % (bytes.length + 1));
      else if (kind === "grow") bytes = new Uint8Array([...bytes, ...new Array<number>(at + 1).fill(byte)]);
    }
    return bytes;
  }

  function expectFlatweaveError(error: unknown): void {
    expect(error).toBeInstanceOf(FlatweaveError);
    expect(typeof (error as FlatweaveError).code).toBe("string");
    expect(Number.isInteger((error as FlatweaveError).offset)).toBe(true);
  }

  describe("mutated input", () => {
    it.each<[string, SchemaType, unknown, object]>([
      ["trees", tree, sampleTree, {}],
      ["pooled pages", page, samplePage, {}],
      ["table32 trees", tree, sampleTree, { chunkFormat: "table32" }],
    ])("fails only with FlatweaveError and reads accepted %s back", (_name, schema, value, options) => {
      const parser = compileParser(schema, options);
      const valid = parser.serialize(value);
      fc.assert(
        fc.property(fc.array(mutation, { minLength: 1, maxLength: 3 }), (changes) => {
          const bytes = mutate(valid, changes);
          let first: unknown;
          try {
            first = plain(parser.parse(bytes));
          } catch (error) {
            expectFlatweaveError(error);
            return;
          }
          const again = parser.serialize(parser.parse(bytes));
          expect(plain(parser.parse(again))).toEqual(first);
        }),
        { numRuns: 3000, seed: SEED },
      );
    });

    it("fails only with FlatweaveError on mutated TypeLayout blobs", () => {
      const blob = writeTypeLayout(layoutSchema(tree));
      fc.assert(
        fc.property(fc.array(mutation, { minLength: 1, maxLength: 2 }), (changes) => {
          const bytes = mutate(blob, changes);
          let parser;
          try {
            // A bounded limit: a mutated size may be valid yet huge.
            parser = compileParser(tree, { maximumMessageBytes: 1 << 16 }, { bytes, endian: "little" });
          } catch (error) {
            expectFlatweaveError(error);
            return;
          }
          let written: Uint8Array;
          try {
            written = parser.serialize(sampleTree);
          } catch (error) {
            // A peer layout may make the sample larger than the limit.
            expectFlatweaveError(error);
            return;
          }
          expect(plain(parser.parse(written))).toEqual(plain(sampleTree));
        }),
        { numRuns: 2000, seed: SEED },
      );
    });
  });
});
