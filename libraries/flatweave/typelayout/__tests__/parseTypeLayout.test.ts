import { describe, expect, it } from "vitest";
import { layoutSchema } from "../../ir/layoutSchema";
import { failure } from "../../runtime/__tests__/bytes";
import { enumType, structType } from "../../schema/builders";
import { scalars, unit } from "../../schema/scalars";
import { BlobReader } from "../BlobReader";
import { parseConstExpr, parseTypeExpr } from "../expressions";
import { parseTypeLayout } from "../parseTypeLayout";
import { writeTypeLayout } from "../writeTypeLayout";
import { optionalString, optionalStringBlob } from "./fixtures";

function u32At(bytes: Uint8Array, at: number): number {
  return new DataView(bytes.buffer, bytes.byteOffset).getUint32(at, true);
}

describe("the OptionalString blob", () => {
  it("is 293 bytes with D = 113 and R = 87", () => {
    const blob = optionalStringBlob();
    expect([blob.length, u32At(blob, 0), u32At(blob, 4)]).toEqual([293, 113, 87]);
  });

  it("is what the blob writer produces from the local layout", () => {
    expect(writeTypeLayout(layoutSchema(optionalString))).toEqual(optionalStringBlob());
  });

  it("parses into its definitions and instances", () => {
    const parsed = parseTypeLayout(optionalStringBlob(), "little");
    expect(parsed.definitions.map((d) => [d.offset, d.name, d.kind, d.members.map((m) => m.name)])).toEqual([
      [0, "OptionalString", "enum", ["None", "Some"]],
      [75, "RelativeStrRef", "struct", ["offset", "size"]],
    ]);
    expect(parsed.instances.map((i) => [i.offset, i.size, i.alignment])).toEqual([
      [0, 1, 1],
      [17, 8, 8],
      [34, 8, 8],
      [51, 0, 1],
      [68, 0, 1],
      [87, 24, 8],
      [132, 16, 8],
    ]);
    expect(parsed.root.key).toBe("OptionalString");
    expect([parsed.root.tagOffset, parsed.root.payloadOffsets]).toEqual([0, [8, 8]]);
    expect(parsed.instancesByKey.get("RelativeStrRef<#65>")?.fieldOffsets).toEqual([0, 8]);
  });
});

/** Blob surgery: patch bytes at blob positions. */
function patched(at: number, ...bytes: number[]): Uint8Array {
  const blob = optionalStringBlob();
  blob.set(bytes, at);
  return blob;
}

const prefixNames = structType("Row", { a: scalars.u8, b: structType("RowX", { c: scalars.u8 }) });

describe("parseTypeLayout refusals", () => {
  // Blob positions: "OptionalString" record at 8 (tag type at 31, Some at 54), "RelativeStrRef" at 83,
  // instances at 121 (the root at 208, the reference at 253).
  it.each<[string, Uint8Array, string]>([
    ["a blob of 7 bytes", new Uint8Array(7), "TypeLayout header is truncated"],
    ["D past the end", patched(0, 0xff, 0xff), "definition section extends beyond the blob"],
    [
      "an empty instance section",
      (() => {
        const blob = optionalStringBlob().subarray(0, 121);
        return blob;
      })(),
      "instance section is empty",
    ],
    ["a record length past its section", patched(121, 0xff), "record payload extends beyond its section"],
    [
      "a root that is not an instance record",
      patched(4, 88),
      "root instance offset is not a record boundary",
    ],
    ["a reserved definition kind", patched(28, 7), "reserved definition kind"],
    ["an invalid const parameter descriptor", patched(103, 15), "invalid const parameter descriptor"],
    ["names out of order", patched(13, 0x53), "definition names are not strictly increasing"],
    [
      "a duplicate variant name",
      patched(55, ...new TextEncoder().encode("None")),
      "duplicate enum variant name",
    ],
    ["a reserved compact intrinsic", patched(31, 0x80 + 15), "reserved compact intrinsic code"],
    ["a reserved extended intrinsic", patched(81, 73), "reserved extended intrinsic code"],
    ["a reserved expression byte", patched(31, 197), "reserved or misplaced type expression byte"],
    [
      "an application of no record",
      patched(76, 0x4a),
      "application definition offset is not a record boundary",
    ],
    ["a wrong argument count", patched(75, 2), "application argument count does not match definition"],
    ["a type parameter in an instance", patched(125, 192, 0), "invalid indexed type parameter"],
    ["an alignment that is not a power of two", patched(134, 3), "instance alignment is not a power of two"],
    [
      "a wrong intrinsic size",
      patched(126, 2),
      "intrinsic instance size/alignment differs from the registry",
    ],
    ["an instance out of order", patched(142, 0x80), "duplicate concrete instance expression"],
    ["a payload beyond the enum", patched(245, 16), "enum payload extends beyond the parent instance"],
    ["a misaligned reference field", patched(285, 4), "built-in reference field offsets are invalid"],
    [
      "a size that is not a multiple of the alignment",
      patched(217, 20),
      "instance size is not a multiple of its alignment",
    ],
  ])("refuses %s", (_name, blob, message) => {
    expect(failure(() => parseTypeLayout(blob, "little"))).toMatchObject({ code: "TYPE_LAYOUT", message });
  });

  it("accepts a name followed by a longer name it prefixes", () => {
    expect(() => parseTypeLayout(writeTypeLayout(layoutSchema(prefixNames)), "little")).not.toThrow();
  });
});

describe("const and type expressions", () => {
  const scope = { params: [], inDefinition: false, definitionAt: () => undefined };
  const read = (...bytes: number[]): BlobReader =>
    new BlobReader(new Uint8Array(bytes), true, 0, bytes.length);

  it.each<[string, number[], number, bigint]>([
    ["a one-byte usize", [196, 7, 0x04], 7, 4n],
    ["a two-byte usize", [196, 7, 0x84, 0x01], 7, 132n],
    ["a zigzag i8 of -1", [196, 8, 0x01], 8, -1n],
    ["a char", [196, 1, 0x41], 1, 65n],
  ])("reads %s", (_name, bytes, type, value) => {
    expect(parseConstExpr(read(...bytes), scope, type)).toEqual({ kind: "literal", type, value });
  });

  it.each<[string, number[], number, string]>([
    ["a trailing zero byte", [196, 7, 0x84, 0x00], 7, "non-canonical ULEB128"],
    ["twenty bytes", [196, 6, ...new Array<number>(19).fill(0x81), 1], 6, "ULEB128 exceeds 128 bits"],
    ["a u8 of 256", [196, 2, 0x80, 0x02], 2, "unsigned const value is out of range"],
    ["an i8 of 128", [196, 8, 0x80, 0x02], 8, "signed const value is out of range"],
    ["a bool of 2", [196, 0, 0x02], 0, "bool const is not zero or one"],
    ["a surrogate char", [196, 1, 0x80, 0xb0, 0x03], 1, "char const is not a Unicode scalar value"],
    ["a literal of the wrong type", [196, 5, 0x01], 7, "const literal has the wrong declared type"],
    ["a const parameter outside a definition", [195, 0], 7, "invalid indexed const parameter"],
    ["a type byte", [0x80], 7, "expected a const parameter or concrete const value"],
  ])("refuses %s", (_name, bytes, type, message) => {
    expect(failure(() => parseConstExpr(read(...bytes), scope, type))).toMatchObject({
      code: "TYPE_LAYOUT",
      message,
    });
  });

  it("refuses nesting 128 deep", () => {
    const nested = [...new Array<number>(128).fill(0).flatMap(() => [193, 196, 7, 1]), 0x80];
    expect(failure(() => parseTypeExpr(read(...nested), scope))).toMatchObject({
      message: "type expression nesting exceeds 128",
    });
    expect(() => parseTypeExpr(read(...nested.slice(4)), scope)).not.toThrow();
  });
});

describe("enum discriminants against their tags", () => {
  const signedEnum = enumType("Signed", scalars.i8, { A: { discriminant: -1, type: unit } });
  const blob = (): Uint8Array => writeTypeLayout(layoutSchema(signedEnum));
  const discriminantAt = (bytes: Uint8Array): number =>
    bytes.findIndex((_b, i) => bytes.subarray(i, i + 16).every((x) => x === 0xff));

  it("accepts -1 stored as its full sign extension", () => {
    expect(() => parseTypeLayout(blob(), "little")).not.toThrow();
  });

  it("refuses 0xFF on an i8 tag stored without sign extension", () => {
    const bytes = blob();
    bytes.fill(0, discriminantAt(bytes) + 1, discriminantAt(bytes) + 16);
    expect(failure(() => parseTypeLayout(bytes, "little"))).toMatchObject({
      message: "signed enum discriminant is not sign-extended",
    });
  });
});
