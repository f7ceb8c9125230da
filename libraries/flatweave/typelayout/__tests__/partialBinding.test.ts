import { describe, expect, it } from "vitest";
import { compileWithBinding } from "../../compiler/compileParser";
import type { EnumView } from "../../compiler/types";
import { layoutSchema } from "../../ir/layoutSchema";
import { failure } from "../../runtime/__tests__/bytes";
import { enumType, sliceRef, stringRef, structType } from "../../schema/builders";
import { scalars, unit } from "../../schema/scalars";
import type { SchemaType } from "../../schema/types";
import { writeTypeLayout } from "../writeTypeLayout";

const le = scalars.little;
const str = stringRef("little");
const blob = (schema: SchemaType) => ({ bytes: writeTypeLayout(layoutSchema(schema)), endian: "little" });

const peerRow = structType("Row", { a: le.u32, note: str, b: le.u32 }, { minimumAlignment: 8 });
const localRow = structType("Row", { b: le.u32, a: le.u32 });
const peerChoice = enumType(
  "Choice",
  le.u8,
  {
    None: { discriminant: 0, type: unit },
    Some: { discriminant: 5, type: le.u32 },
    Extra: { discriminant: 7, type: sliceRef(le.u16, "little") },
  },
  { minimumAlignment: 8 },
);
const localChoice = enumType("Choice", le.u8, {
  None: { discriminant: 0, type: unit },
  Some: { discriminant: 1, type: le.u32 },
});

describe.each(["function-constructor", "portable"] as const)("partial binding (%s)", (codegen) => {
  const rows = compileWithBinding(localRow, { codegen }, blob(peerRow), "partial");
  const peerRows = compileWithBinding(peerRow, { codegen }, undefined, "exact");
  const choices = compileWithBinding(localChoice, { codegen }, blob(peerChoice), "partial");
  const peerChoices = compileWithBinding(peerChoice, { codegen }, undefined, "exact");

  it("finds local fields by name and validates the peer's other members", () => {
    const bytes = peerRows.serialize({ a: 1, note: "nota", b: 2 });
    expect(rows.rootSize).toBe(32);
    const view = rows.parse(bytes) as { a: number; b: number };
    expect([
      view.a,
      view.b,
      Object.getOwnPropertyNames(Object.getPrototypeOf(view)).includes("note"),
    ]).toEqual([1, 2, false]);
    bytes[bytes.length - 1] = 0xff;
    expect(failure(() => rows.parse(bytes))).toMatchObject({ code: "INVALID_UTF8" });
  });

  it("reads a variant the local schema lacks as Unknown with its raw tag", () => {
    const view = choices.parse(peerChoices.serialize({ variant: "Extra", value: [1, 2] })) as EnumView;
    expect([view.variant, view.value, view.tag]).toEqual(["Unknown", 7, 7]);
    const some = choices.parse(peerChoices.serialize({ variant: "Some", value: 3 })) as EnumView;
    expect(some.snapshot()).toEqual({ variant: "Some", value: 3 });
    expect(
      failure(() =>
        choices.parse(new Uint8Array([9, 0, 0, 0, 0, 0, 0, 0, ...new Array<number>(16).fill(0)])),
      ),
    ).toMatchObject({
      code: "UNKNOWN_ENUM_TAG",
    });
  });

  it("writes the peer's discriminants", () => {
    const written = choices.serialize({ variant: "Some", value: 4 });
    expect(written[0]).toBe(5);
    expect((peerChoices.parse(written) as EnumView).snapshot()).toEqual({ variant: "Some", value: 4 });
  });

  it("still needs every local member by name", () => {
    const missing = structType("Row", { c: le.u32 });
    expect(failure(() => compileWithBinding(missing, { codegen }, blob(peerRow), "partial"))).toMatchObject({
      code: "TYPE_LAYOUT",
      message: "field name differs: c",
    });
  });
});

it("exact binding refuses what partial binding accepts", () => {
  expect(failure(() => compileWithBinding(localRow, {}, blob(peerRow), "exact"))).toMatchObject({
    message: "Row field count differs",
  });
});
