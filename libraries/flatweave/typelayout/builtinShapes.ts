import { typeLayoutError } from "../errors";
import type { Definition } from "./types";

/** Parameters and member names of the built-in reference definitions (0 = type parameter). */
const REFERENCE_SHAPES: Readonly<Record<string, { params: number[]; members: string[] }>> = {
  StrRef: { params: [], members: ["offset", "size"] },
  RelativeStrRef: { params: [0], members: ["offset", "size"] },
  SliceRef: { params: [0], members: ["offset", "size"] },
  ElRef: { params: [0], members: ["offset", "reserved"] },
  RelativeSliceRef: { params: [0, 0], members: ["offset", "size"] },
  RelativeElRef: { params: [0, 0], members: ["offset"] },
};

/** What is wrong with a built-in reference instance: its size and alignment, its word offsets, or nothing. */
export function referenceInstanceProblem(
  name: string,
  instance: { size: number; alignment: number; fieldOffsets: readonly number[] | undefined },
): "size" | "offsets" | null {
  if (instance.size !== 16 || instance.alignment !== 8) return "size";
  const offsets = instance.fieldOffsets ?? [];
  const expected = name === "RelativeElRef" ? [0] : [0, 8];
  if (offsets.length !== expected.length || offsets.some((o, i) => o !== expected[i])) return "offsets";
  return null;
}

const I64 = 7;
const U64 = 6;
const USIZE_PARAM = 8;

function isIntrinsic(type: Definition["members"][0]["type"] | undefined, code: number): boolean {
  return type?.kind === "intrinsic" && type.code === code;
}

/** Checks that a peer's definition of a built-in reference has the fixed shape. */
export function checkReferenceShape(definition: Definition): void {
  const name = definition.name;
  const shape = REFERENCE_SHAPES[name];
  if (shape === undefined) return;
  const fail = (message: string): never => {
    throw typeLayoutError(message);
  };
  if (definition.kind !== "struct") fail(`${name} built-in definition must be a struct`);
  if (definition.params.length !== shape.params.length) fail(`${name} parameter list differs`);
  if (definition.params.some((p, i) => p !== shape.params[i])) fail(`${name} parameter kind differs`);
  if (definition.members.length !== shape.members.length) fail(`${name} field count differs`);
  definition.members.forEach((member, i) => {
    if (member.name !== shape.members[i]) fail(`built-in field name differs: ${shape.members[i] as string}`);
    if (!isIntrinsic(member.type, i === 0 ? I64 : U64))
      fail(`${name} built-in field type differs: ${member.name}`);
  });
}

/** Checks that a peer's "Padded" is {value: T, padding: [u8; N]} over a type and a usize parameter. */
export function checkPaddedShape(definition: Definition): void {
  const fail = (message: string): never => {
    throw typeLayoutError(message);
  };
  const [value, padding] = definition.members;
  if (definition.kind !== "struct" || definition.params.length !== 2 || definition.params[0] !== 0) {
    fail("Padded built-in definition parameters differ");
  }
  if (definition.params[1] !== USIZE_PARAM) fail("Padded built-in definition parameters differ");
  if (definition.members.length !== 2) fail("Padded field count differs");
  if (value?.name !== "value") fail("Padded field name differs: value");
  if (padding?.name !== "padding") fail("Padded field name differs: padding");
  if (value?.type.kind !== "type-param" || value.type.index !== 0) fail("Padded value field type differs");
  const array = padding?.type;
  const ok =
    array?.kind === "array" &&
    isIntrinsic(array.element, 0) &&
    array.length.kind === "const-param" &&
    array.length.index === 1;
  if (!ok) fail("Padded padding field type differs");
}
