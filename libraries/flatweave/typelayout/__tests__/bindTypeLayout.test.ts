import { describe, expect, it } from "vitest";
import { compileParser } from "../../compiler/compileParser";
import { layoutSchema } from "../../ir/layoutSchema";
import type { EnumLayout, StructLayout } from "../../ir/types";
import { failure } from "../../runtime/__tests__/bytes";
import { padded, pooledRoot, pooledStr, sliceRef, stringRef, structType } from "../../schema/builders";
import { scalars } from "../../schema/scalars";
import type { SchemaType } from "../../schema/types";
import { bindTypeLayout } from "../bindTypeLayout";
import { parseTypeLayout } from "../parseTypeLayout";
import { writeTypeLayout, type InstanceDraft } from "../writeTypeLayout";
import { optionalString, optionalStringBlob } from "./fixtures";
import type { Layout } from "../../ir/types";

const le = scalars.little;
const str = stringRef("little");

function blobOf(
  schema: SchemaType,
  adjust?: (record: Layout, draft: InstanceDraft) => void,
): { bytes: Uint8Array; endian: string } {
  return { bytes: writeTypeLayout(layoutSchema(schema), adjust), endian: "little" };
}

function bind(local: SchemaType, peer: SchemaType): void {
  bindTypeLayout(layoutSchema(local), parseTypeLayout(blobOf(peer).bytes, "little"));
}

const row = (fields: Record<string, SchemaType>): SchemaType =>
  structType("Row", fields, { minimumAlignment: 8 });

describe("bindTypeLayout", () => {
  it("binds the OptionalString blob to the local enum", () => {
    const bound = bindTypeLayout(
      layoutSchema(optionalString),
      parseTypeLayout(optionalStringBlob(), "little"),
    );
    const root = bound.root as EnumLayout;
    expect([root.size, root.alignment, root.variants.map((v) => v.payloadOffset), bound.canonical]).toEqual([
      24,
      8,
      [8, 8],
      false,
    ]);
  });

  it("keeps record ids and round-trips messages through a bound parser", () => {
    const schema = row({
      id: padded(le.u32, 4),
      name: str,
      tags: sliceRef(optionalString, "little"),
      q: le.i64.split,
    });
    const bound = bindTypeLayout(layoutSchema(schema), parseTypeLayout(blobOf(schema).bytes, "little"));
    expect(bound.layouts.map((l) => l.id)).toEqual(layoutSchema(schema).layouts.map((l) => l.id));
    const parser = compileParser(schema, {}, blobOf(schema));
    const value = { id: 3, name: "zé", tags: [{ variant: "Some", value: "x" }], q: { upper: 0, lower: 9 } };
    const view = parser.parse(parser.serialize(value)) as { name: { decode(): string }; q: unknown };
    expect([view.name.decode(), view.q]).toEqual(["zé", { upper: 0, lower: 9 }]);
  });

  it("takes a larger size and moved offsets from the peer", () => {
    const schema = row({ a: le.u32, s: str });
    const peer = blobOf(schema, (record, draft) => {
      if (record.kind === "struct") Object.assign(draft, { size: 40, facts: [4, 24] });
    });
    const parser = compileParser(schema, {}, peer);
    expect(parser.rootSize).toBe(40);
    const bytes = parser.serialize({ a: 7, s: "hi" });
    expect(bytes.length).toBe(42);
    const dv = new DataView(bytes.buffer);
    expect([dv.getUint32(4, true), dv.getBigInt64(24, true), dv.getBigInt64(32, true)]).toEqual([7, 16n, 2n]);
    expect((parser.parse(bytes) as { s: { decode(): string } }).s.decode()).toBe("hi");
    const bound = bindTypeLayout(layoutSchema(schema), parseTypeLayout(peer.bytes, "little"));
    expect((bound.root as StructLayout).fields.map((f) => f.offset)).toEqual([4, 24]);
  });

  it("binds a pooled root over the same logical root", () => {
    const page = pooledRoot(
      "PooledRoot",
      sliceRef(structType("R", { s: pooledStr() }, { minimumAlignment: 4 }), "little"),
    );
    const parser = compileParser(page, {}, blobOf(page));
    const back = parser.parse(parser.serialize([{ s: "a" }, { s: "bc" }])) as Iterable<{
      s: { value: string };
    }>;
    expect([...back].map((r) => r.s.value)).toEqual(["a", "bc"]);
  });

  it.each<[string, SchemaType, SchemaType, string]>([
    [
      "field order differs",
      row({ a: le.u32, b: le.u32 }),
      row({ b: le.u32, a: le.u32 }),
      "field name differs: a",
    ],
    ["a field too few", row({ a: le.u32 }), row({ a: le.u32, b: le.u32 }), "Row field count differs"],
    [
      "padded 4 against 3",
      row({ a: padded(le.u32, 4) }),
      row({ a: padded(le.u32, 3) }),
      "Padded const argument differs from the schema",
    ],
    ["u32 against i32", row({ a: le.u32 }), row({ a: le.i32 }), "expected intrinsic 0x14"],
    ["message order against relative", row({ s: stringRef() }), row({ s: str }), "type name differs: StrRef"],
    ["a renamed type", row({ a: le.u8 }), structType("Other", { a: le.u8 }), "type name differs: Row"],
    [
      "one type on two instances",
      row({ a: le.u32, b: le.u32 }),
      row({ a: le.u32, b: le.i32 }),
      "one local schema type maps to conflicting remote instances",
    ],
    [
      "a struct against an enum",
      structType("OptionalString", {}),
      optionalString,
      "OptionalString is not a remote struct",
    ],
    ["a scalar against a struct", le.u32, row({}), "expected intrinsic 0x14"],
  ])("refuses %s", (_name, local, peer, message) => {
    expect(failure(() => bind(local, peer))).toMatchObject({ code: "TYPE_LAYOUT", message, offset: -1 });
  });

  it("refuses a scalar instance whose size and alignment are not the local scalar's", () => {
    const parsed = parseTypeLayout(blobOf(le.u32).bytes, "little");
    // The blob parser refuses such an instance itself; this one comes from elsewhere.
    const root = { ...parsed.root, size: 8, alignment: 8 };
    const widened = { ...parsed, root, instancesByKey: new Map([[root.key, root]]) };
    expect(failure(() => bindTypeLayout(layoutSchema(le.u32), widened))).toMatchObject({
      code: "TYPE_LAYOUT",
      message: "u32 intrinsic instance has size 8 and alignment 8, the local scalar needs 4 and 4",
    });
  });

  it("refuses a changed discriminant", () => {
    const peer = blobOf(optionalString).bytes;
    const changed = peer.slice();
    changed[59] = 2; // the low byte of Some's discriminant
    expect(
      failure(() => bindTypeLayout(layoutSchema(optionalString), parseTypeLayout(changed, "little"))),
    ).toMatchObject({
      message: "variant Some discriminant differs",
    });
  });

  it("is applied by compileParser, which then builds no parser", () => {
    expect(failure(() => compileParser(row({ a: le.u32 }), {}, blobOf(row({ a: le.i32 }))))).toMatchObject({
      code: "TYPE_LAYOUT",
      message: "expected intrinsic 0x14",
    });
  });
});
