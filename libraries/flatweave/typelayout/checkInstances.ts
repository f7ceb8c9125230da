import { typeLayoutError } from "../errors";
import { intrinsicSize, SCALAR_INFO, scalarByIntrinsic } from "../schema/scalars";
import { referenceInstanceProblem } from "./builtinShapes";
import { exprKey, substitute } from "./expressions";
import type { Instance, TypeArg, TypeExpr } from "./types";

const MAX = Number.MAX_SAFE_INTEGER;
const REFERENCES = new Set([
  "StrRef",
  "RelativeStrRef",
  "SliceRef",
  "ElRef",
  "RelativeSliceRef",
  "RelativeElRef",
]);

/** Intrinsic codes that can tag an enum: the fixed integers of every family and the adaptive integers. */
export function isFixedIntegerTag(code: number): boolean {
  const base = code % 16;
  return (
    (code < 64 && base <= 9 && code >> 4 <= 3) || code === 68 || code === 69 || code === 71 || code === 72
  );
}

/** Converts a stored 128-bit discriminant to a tag of the intrinsic's width; undefined (after throwing) never. */
export function convertDiscriminant(
  raw: bigint,
  tagCode: number,
  messages: { unsigned: string; signed: string },
  position: number,
): bigint {
  const scalar = scalarByIntrinsic(tagCode);
  const bits = (scalar === undefined ? 8 : SCALAR_INFO[scalar.code].size) * 8;
  const pattern = BigInt.asUintN(128, raw);
  if (scalar?.signed === true) {
    const value = BigInt.asIntN(bits, pattern);
    if (BigInt.asUintN(128, value) !== pattern) throw typeLayoutError(messages.signed, position);
    return value;
  }
  const value = BigInt.asUintN(bits, pattern);
  if (value !== pattern) throw typeLayoutError(messages.unsigned, position);
  return value;
}

const DISCRIMINANT_MESSAGES = {
  unsigned: "unsigned enum discriminant exceeds its tag",
  signed: "signed enum discriminant is not sign-extended",
};

/** Every instance's size, alignment and layout facts against its expression and the instances it uses. */
export function checkInstances(instances: readonly Instance[], byKey: ReadonlyMap<string, Instance>): void {
  for (const instance of instances) {
    const at = instance.position;
    const fail = (message: string): never => {
      throw typeLayoutError(message, at);
    };
    const need = (arg: TypeArg): Instance => {
      const found = byKey.get(exprKey(arg));
      return found ?? fail("TypeLayout graph is missing a reachable concrete instance");
    };
    const within = (offset: number, inner: Instance, misaligned: string, beyond: string): void => {
      if (offset % inner.alignment !== 0) fail(misaligned);
      if (offset + inner.size > instance.size) fail(beyond);
    };
    if (instance.size !== 0 && instance.size % instance.alignment !== 0) {
      fail("instance size is not a multiple of its alignment");
    }
    const expr = instance.expr;
    if (expr.kind === "intrinsic") {
      const size = intrinsicSize(expr.code) ?? -1;
      const alignment = Math.max(size, 1);
      if (instance.size !== size || instance.alignment !== alignment) {
        fail("intrinsic instance size/alignment differs from the registry");
      }
      continue;
    }
    if (expr.kind === "array") {
      const length = expr.length;
      if (length.kind !== "literal" || length.type !== 7)
        fail("concrete array length is symbolic or not usize");
      const count = (length as { value: bigint }).value;
      if (count > BigInt(MAX)) fail("concrete array length is symbolic or not usize");
      const element = need(expr.element);
      const stride = instance.stride as number;
      const n = Number(count);
      if (n > 1 && stride < element.size) fail("array stride overlaps later elements");
      if (n > 1 && stride % element.alignment !== 0) fail("array stride misaligns later elements");
      if (n > 0)
        within(
          (n - 1) * stride,
          element,
          "array element is misaligned",
          "array element extends beyond the parent instance",
        );
      continue;
    }
    if (expr.kind !== "apply") fail("concrete instance contains a symbolic parameter");
    const apply = expr as Extract<TypeExpr, { kind: "apply" }>;
    const definition = apply.definition;
    if (REFERENCES.has(definition.name)) {
      const problem = referenceInstanceProblem(definition.name, instance);
      if (problem === "size") fail("built-in reference instance must be size 16, alignment 8");
      if (problem === "offsets") fail("built-in reference field offsets are invalid");
      if (definition.name !== "StrRef" && definition.name !== "RelativeStrRef") {
        const target = apply.args[0];
        if (target === undefined || target.kind === "literal" || target.kind === "const-param") {
          fail("reference target argument is not a type");
        }
        need(target as TypeArg);
      }
      if (definition.name.startsWith("Relative")) {
        const marker = apply.args[definition.name === "RelativeStrRef" ? 0 : 1];
        if (marker?.kind !== "intrinsic" || marker.code < 64 || marker.code > 67) {
          fail("relative reference has an invalid endian marker");
        }
      }
      continue;
    }
    const memberInstances = definition.members.map((m) => need(substitute(m.type, apply.args)));
    if (definition.kind === "struct") {
      const offsets = instance.fieldOffsets as readonly number[];
      let end = 0;
      memberInstances.forEach((member, i) => {
        const offset = offsets[i] as number;
        within(
          offset,
          member,
          "struct field is misaligned",
          "struct field extends beyond the parent instance",
        );
        if (offset < end) fail("struct fields overlap or are out of order");
        end = offset + member.size;
      });
      continue;
    }
    const tagExpr = substitute(definition.tag as TypeExpr, apply.args);
    if (tagExpr.kind !== "intrinsic" || !isFixedIntegerTag(tagExpr.code))
      fail("enum tag is not a fixed integer intrinsic");
    const tag = need(tagExpr);
    const tagOffset = instance.tagOffset as number;
    within(tagOffset, tag, "enum tag is misaligned", "enum tag extends beyond the parent instance");
    const seen = new Set<bigint>();
    memberInstances.forEach((payload, i) => {
      const offset = (instance.payloadOffsets as readonly number[])[i] as number;
      within(
        offset,
        payload,
        "enum payload is misaligned",
        "enum payload extends beyond the parent instance",
      );
      const raw = definition.members[i]?.discriminant ?? 0n;
      const value = convertDiscriminant(raw, (tagExpr as { code: number }).code, DISCRIMINANT_MESSAGES, at);
      if (seen.has(value)) fail("enum discriminants collide after tag conversion");
      seen.add(value);
      const overlaps = offset < tagOffset + tag.size && tagOffset < offset + payload.size;
      if (tag.size > 0 && payload.size > 0 && overlaps) fail("enum tag overlaps a payload");
    });
  }
}
