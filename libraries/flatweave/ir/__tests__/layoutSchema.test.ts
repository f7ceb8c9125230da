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
import type { SchemaType, StructType } from "../../schema/types";
import { checkLayoutLimits, layoutSchema } from "../layoutSchema";
import type { EnumLayout, StructLayout } from "../types";

const le = scalars.little;

describe("layoutSchema", () => {
  it("lays out the invalidation event example", () => {
    const event = structType(
      "InvalidationEvent",
      {
        sequence: le.u64,
        actor_user_id: padded(le.u32, 4),
        domains: sliceRef(stringRef("little"), "little"),
      },
      { minimumAlignment: 8 },
    );
    const root = layoutSchema(event).root as StructLayout;
    expect(root.fields.map((f) => f.offset)).toEqual([0, 8, 16]);
    expect([root.size, root.alignment]).toEqual([32, 8]);
  });

  it("lays out an optional string", () => {
    const optional = enumType(
      "OptionalString",
      le.u8,
      { None: { discriminant: 0, type: unit }, Some: { discriminant: 1n, type: stringRef("little") } },
      { minimumAlignment: 8 },
    );
    const root = layoutSchema(optional).root as EnumLayout;
    expect(root.variants.map((v) => v.payloadOffset)).toEqual([8, 8]);
    expect([root.size, root.alignment, root.tagOffset]).toEqual([24, 8, 0]);
    expect(root.variants.map((v) => v.discriminant)).toEqual([0n, 1n]);
  });

  it.each<[string, SchemaType, number, number]>([
    ["padded(u32, 4)", padded(le.u32, 4), 8, 4],
    ["padded(u8, 7)", padded(le.u8, 7), 8, 1],
    ["empty struct", structType("Empty", {}, { minimumAlignment: 4 }), 0, 4],
    ["u128", le.u128, 16, 16],
    ["char", scalars.char, 4, 4],
    ["unit", unit, 0, 1],
    ["string reference", stringRef(), 16, 8],
    ["all-unit enum", enumType("E", le.u16, { A: { discriminant: 0, type: unit } }), 2, 2],
    ["pooled string", pooledStr(), 8, 4],
    ["pooled root", pooledRoot("PooledRoot", structType("Page", { total: le.u32 })), 32, 8],
    [
      "optional date time",
      enumType(
        "OptionalDateTime",
        le.u8,
        {
          None: { discriminant: 0, type: unit },
          Some: { discriminant: 1, type: structType("DateTime", { low: le.u32, high: le.u32 }) },
        },
        { minimumAlignment: 4 },
      ),
      12,
      4,
    ],
  ])("%s has size %i and alignment %i", (_name, node, size, alignment) => {
    const root = layoutSchema(node).root;
    expect([root.size, root.alignment]).toEqual([size, alignment]);
  });

  it("lays out a recursive type through a slice and shares records by identity", () => {
    const fields: Record<string, SchemaType> = {};
    const tree = structType("Tree", fields, { minimumAlignment: 8 });
    fields.value = le.u32;
    fields.children = sliceRef(
      lazy(() => tree),
      "little",
    );
    const registry = layoutSchema(structType("Pair", { a: tree, b: tree }));
    const root = registry.root as StructLayout;
    expect(root.fields[0]?.layout).toBe(root.fields[1]?.layout);
    const treeLayout = root.fields[0]?.layout as StructLayout;
    expect(treeLayout.size).toBe(24);
    const children = treeLayout.fields[1]?.layout;
    expect(children?.kind === "slice-ref" && [children.targetSize, children.targetAlignment]).toEqual([
      24, 8,
    ]);
    expect(registry.layouts.map((l) => l.id)).toEqual(registry.layouts.map((_l, i) => i));
  });

  it("marks byte slices and the pooled root's pool", () => {
    const registry = layoutSchema(pooledRoot("PooledRoot", sliceRef(scalars.big.u8)));
    const root = registry.root as StructLayout;
    const pool = (root.fields[0]?.layout as StructLayout).fields[0]?.layout;
    expect(pool?.kind === "string-ref" && pool.pooledRootPool).toBe("bytes");
    expect(root.logicalRoot?.kind === "slice-ref" && root.logicalRoot.byteSlice).toBe(true);
    expect(root.fields.map((f) => f.offset)).toEqual([0, 16]);
  });

  const selfInline = (): SchemaType => {
    const fields: Record<string, SchemaType> = {};
    const node = structType("Loop", fields);
    fields.self = node;
    return node;
  };
  const selfLazy = (): SchemaType => {
    const node: SchemaType = lazy(() => node);
    return node;
  };
  const name257 = "é".repeat(128) + "a";

  it.each<[string, () => unknown, string, string]>([
    [
      "inline recursion",
      () => layoutSchema(selfInline()),
      "SCHEMA",
      "inline recursion has infinite physical size",
    ],
    ["lazy cycle", () => layoutSchema(selfLazy()), "SCHEMA", "lazy schema cycle has no concrete declaration"],
    [
      "strict padding before a field",
      () => layoutSchema(structType("S", { a: le.u8, b: le.u32 }, { strict: true })),
      "SCHEMA",
      "strict struct S has implicit padding before b",
    ],
    [
      "strict tail padding",
      () => layoutSchema(structType("S", { a: le.u32, b: le.u8 }, { strict: true })),
      "SCHEMA",
      "strict struct S has implicit tail padding",
    ],
    [
      "u8 discriminant 256",
      () => layoutSchema(enumType("E", le.u8, { A: { discriminant: 256, type: unit } })),
      "SCHEMA",
      "unsigned enum discriminant is out of range",
    ],
    [
      "unsigned discriminant -1",
      () => layoutSchema(enumType("E", le.u32, { A: { discriminant: -1n, type: unit } })),
      "SCHEMA",
      "unsigned enum discriminant is out of range",
    ],
    [
      "i8 discriminant 128",
      () => layoutSchema(enumType("E", le.i8, { A: { discriminant: 128, type: unit } })),
      "SCHEMA",
      "signed enum discriminant is out of range",
    ],
    [
      "unsafe discriminant number",
      () => layoutSchema(enumType("E", le.u64, { A: { discriminant: 2 ** 60, type: unit } })),
      "SCHEMA",
      "enum discriminant number must be a safe integer; use bigint otherwise",
    ],
    [
      "duplicate discriminant",
      () =>
        layoutSchema(
          enumType("E", le.u8, { A: { discriminant: 1, type: unit }, B: { discriminant: 1n, type: unit } }),
        ),
      "SCHEMA",
      "duplicate enum discriminant in E",
    ],
    ["bool tag", () => enumType("E", scalars.bool, {}), "SCHEMA", "enum tag must be a fixed integer scalar"],
    ["char tag", () => enumType("E", le.char, {}), "SCHEMA", "enum tag must be a fixed integer scalar"],
    [
      "negative padding",
      () => padded(le.u8, -1),
      "SCHEMA",
      "padded byte count must be a non-negative safe integer",
    ],
    [
      "fractional padding",
      () => padded(le.u8, 1.5),
      "SCHEMA",
      "padded byte count must be a non-negative safe integer",
    ],
    [
      "257-byte name",
      () => structType(name257, {}),
      "SCHEMA",
      "struct stable name must encode to 1..256 UTF-8 bytes",
    ],
    [
      "empty enum name",
      () => enumType("", le.u8, {}),
      "SCHEMA",
      "enum stable name must encode to 1..256 UTF-8 bytes",
    ],
    [
      "empty pooled root name",
      () => pooledRoot("", le.u8),
      "SCHEMA",
      "pooled root stable name must encode to 1..256 UTF-8 bytes",
    ],
    [
      "bad minimum alignment",
      () => layoutSchema(structType("S", {}, { minimumAlignment: 3 })),
      "SCHEMA",
      "S minimum alignment is invalid",
    ],
    ["missing field map", () => layoutSchema(structType("S", undefined)), "SCHEMA", "S is undefined"],
    [
      "padded size overflow",
      () => layoutSchema(padded(le.u64, Number.MAX_SAFE_INTEGER)),
      "OVERFLOW",
      "padded size overflow",
    ],
  ])("refuses %s", (_name, run, code, message) => {
    expect(failure(run)).toMatchObject({ code, message });
  });

  it("accepts a 256-byte stable name and bigint discriminants", () => {
    const node = enumType("é".repeat(128), le.i64, { A: { discriminant: -(2n ** 63n), type: unit } });
    expect((layoutSchema(node).root as EnumLayout).variants[0]?.discriminant).toBe(-(2n ** 63n));
  });

  it("checks the size limit of every record", () => {
    const registry = layoutSchema(padded(le.u8, 99) as SchemaType);
    expect(() => checkLayoutLimits(registry, 100)).not.toThrow();
    expect(failure(() => checkLayoutLimits(registry, 99))).toMatchObject({
      code: "SCHEMA",
      message: "layout 0 size exceeds the implementation limit",
    });
  });

  it("freezes the records", () => {
    const registry = layoutSchema(structType("S", { a: le.u8 }) as StructType);
    expect(Object.isFrozen(registry.root)).toBe(true);
    expect(Object.isFrozen((registry.root as StructLayout).fields)).toBe(true);
  });
});
