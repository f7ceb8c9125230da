import { typeLayoutError } from "../errors";
import { freezeRegistry } from "../ir/layoutSchema";
import type {
  EnumLayout,
  Layout,
  LayoutRegistry,
  PaddedLayout,
  ReferenceLayout,
  ScalarLayout,
  StructLayout,
} from "../ir/types";
import { ENDIAN_MARKERS, SCALAR_INFO, UNIT_INTRINSIC } from "../schema/scalars";
import { checkPaddedShape, checkReferenceShape, referenceInstanceProblem } from "./builtinShapes";
import { convertDiscriminant } from "./checkInstances";
import { LayoutDeriver } from "./deriveLayout";
import { exprKey, substitute } from "./expressions";
import type { Instance, ParsedTypeLayout, TypeArg, TypeExpr } from "./types";

type Apply = Extract<TypeExpr, { kind: "apply" }>;

function fail(message: string): never {
  throw typeLayoutError(message);
}

function clone(record: Layout, instance: Instance): Layout {
  const copy = { ...record, size: instance.size, alignment: instance.alignment } as Layout;
  if (copy.kind === "struct") copy.fields = copy.fields.map((f) => ({ ...f }));
  if (copy.kind === "enum") copy.variants = copy.variants.map((v) => ({ ...v }));
  return copy;
}

/** Binds a local layout to the peer's description exactly: names and order must match, sizes come from the peer. */
class Binder {
  readonly #blob: ParsedTypeLayout;
  readonly #bound = new Map<Layout, Layout>();
  readonly #keys = new Map<Layout, string>();
  readonly #partial: boolean;
  readonly deriver: LayoutDeriver;

  constructor(blob: ParsedTypeLayout, mode: BindingMode, nextId: () => number) {
    this.#blob = blob;
    this.#partial = mode === "partial";
    this.deriver = new LayoutDeriver(blob, nextId);
  }

  /** The remote member for local member i: the same position (exact) or the same name (partial). */
  #member<T extends { name: string }>(
    members: readonly T[],
    name: string,
    i: number,
    message: string,
  ): [T, number] {
    const index = this.#partial ? members.findIndex((m) => m.name === name) : i;
    const member = members[index];
    if (member === undefined || member.name !== name) fail(message);
    return [member, index];
  }

  get records(): ReadonlyMap<Layout, Layout> {
    return this.#bound;
  }

  bind(record: Layout, expr: TypeArg): Layout {
    const key = exprKey(expr);
    const instance = this.#blob.instancesByKey.get(key);
    if (instance === undefined) fail(`missing concrete instance ${key}`);
    const previous = this.#keys.get(record);
    if (previous !== undefined) {
      if (previous !== key) fail("one local schema type maps to conflicting remote instances");
      return this.#bound.get(record) as Layout;
    }
    this.#keys.set(record, key);
    const bound = clone(record, instance);
    this.#bound.set(record, bound);
    this.#fill(bound, expr as TypeExpr, instance);
    return bound;
  }

  #application(expr: TypeExpr, name: string): Apply {
    if (expr.kind !== "apply") fail(`expected nominal application ${name}`);
    if (expr.definition.name !== name) fail(`type name differs: ${name}`);
    return expr;
  }

  #fill(bound: Layout, expr: TypeExpr, instance: Instance): void {
    switch (bound.kind) {
      case "unit":
        if (expr.kind !== "intrinsic" || expr.code !== UNIT_INTRINSIC) fail("expected intrinsic 0xd");
        if (instance.size !== 0 || instance.alignment !== 1) fail("expected intrinsic 0xd");
        return;
      case "scalar":
        this.#scalar(bound, expr, instance);
        return;
      case "struct":
        this.#struct(bound, this.#application(expr, bound.stableName), instance);
        return;
      case "enum":
        this.#enum(bound, this.#application(expr, bound.stableName), instance);
        return;
      case "padded":
        this.#padded(bound, this.#application(expr, "Padded"), instance);
        return;
      case "string-ref":
      case "element-ref":
      case "slice-ref":
        this.#reference(bound, this.#application(expr, bound.nominalName), instance);
        return;
      default:
        fail(`expected nominal application ${bound.kind}`);
    }
  }

  #scalar(bound: ScalarLayout, expr: TypeExpr, instance: Instance): void {
    if (expr.kind !== "intrinsic" || expr.code !== bound.intrinsicCode) {
      fail(`expected intrinsic 0x${bound.intrinsicCode.toString(16)}`);
    }
    const size = SCALAR_INFO[bound.code].size;
    if (instance.size !== size || instance.alignment !== size) {
      fail(
        `${bound.code} intrinsic instance has size ${instance.size} and alignment ${instance.alignment}, ` +
          `the local scalar needs ${size} and ${size}`,
      );
    }
  }

  #struct(bound: StructLayout, expr: Apply, instance: Instance): void {
    const name = bound.stableName;
    const definition = expr.definition;
    if (definition.kind !== "struct") fail(`${name} is not a remote struct`);
    if (!this.#partial && definition.members.length !== bound.fields.length)
      fail(`${name} field count differs`);
    const offsets = instance.fieldOffsets;
    if (offsets === undefined || offsets.length !== definition.members.length) {
      fail("struct instance field offsets are missing");
    }
    const placed: [number, number][] = [];
    const selected = new Map<number, StructLayout["fields"][0]>();
    bound.fields.forEach((field, i) => {
      const [member, index] = this.#member(
        definition.members,
        field.name,
        i,
        `field name differs: ${field.name}`,
      );
      selected.set(index, field);
      field.layout = this.bind(field.layout, substitute(member.type, expr.args));
      const offset = offsets?.[index] as number;
      if (offset % field.layout.alignment !== 0) fail(`field ${field.name} offset is misaligned`);
      const end = offset + field.layout.size;
      if (end > instance.size) fail(`field ${field.name} extends beyond its parent instance`);
      if (field.layout.size > 0 && placed.some(([s, e]) => offset < e && s < end))
        fail("selected struct fields overlap");
      if (field.layout.size > 0) placed.push([offset, end]);
      field.offset = offset;
    });
    if (bound.pooledRoot) bound.logicalRoot = (bound.fields[1]?.layout as ReferenceLayout).target;
    if (this.#partial) {
      bound.remoteFields = definition.members.map(
        (m, i) =>
          selected.get(i) ?? {
            name: m.name,
            offset: offsets?.[i] as number,
            layout: this.deriver.derive(substitute(m.type, expr.args)),
          },
      );
    }
  }

  #enum(bound: EnumLayout, expr: Apply, instance: Instance): void {
    const name = bound.stableName;
    const definition = expr.definition;
    if (definition.kind !== "enum" || definition.tag === undefined) fail(`${name} is not a remote enum`);
    if (!this.#partial && definition.members.length !== bound.variants.length)
      fail(`${name} variant count differs`);
    const payloads = instance.payloadOffsets;
    if (instance.tagOffset === undefined || payloads === undefined) fail("enum instance offsets are missing");
    const tagExpr = substitute(definition.tag as TypeExpr, expr.args);
    const tagCode = (tagExpr as { code: number }).code;
    bound.tag = this.bind(bound.tag, tagExpr) as ScalarLayout;
    bound.tagOffset = instance.tagOffset as number;
    const tagEnd = bound.tagOffset + bound.tag.size;
    const messages = {
      unsigned: "enum discriminant does not fit its unsigned tag",
      signed: "enum discriminant is not a sign-extended tag value",
    };
    const seen = new Set<bigint>();
    const selected = new Map<number, EnumLayout["variants"][0]>();
    let payloadSize = 0;
    bound.variants.forEach((variant, i) => {
      const [member, index] = this.#member(
        definition.members,
        variant.name,
        i,
        `variant name differs: ${variant.name}`,
      );
      const stored = member.discriminant ?? 0n;
      if (!this.#partial && stored !== BigInt.asUintN(128, variant.discriminant)) {
        fail(`variant ${variant.name} discriminant differs`);
      }
      const converted = convertDiscriminant(stored, tagCode, messages, -1);
      if (seen.has(converted)) fail("enum discriminants collide after tag conversion");
      seen.add(converted);
      // Partial binding reads and writes the peer's value.
      (variant as { discriminant: bigint }).discriminant = converted;
      selected.set(index, variant);
      variant.layout = this.bind(variant.layout, substitute(member.type, expr.args));
      const offset = payloads?.[index] as number;
      if (offset % variant.layout.alignment !== 0) fail(`variant ${variant.name} offset is misaligned`);
      if (offset + variant.layout.size > instance.size)
        fail(`variant ${variant.name} extends beyond its parent instance`);
      const overlaps = offset < tagEnd && bound.tagOffset < offset + variant.layout.size;
      if (bound.tag.size > 0 && variant.layout.size > 0 && overlaps)
        fail("enum tag overlaps a variant payload");
      variant.payloadOffset = offset;
      payloadSize = Math.max(payloadSize, variant.layout.size);
    });
    bound.payloadSize = payloadSize;
    if (!this.#partial) return;
    bound.remoteVariants = definition.members.map((m, i) => {
      const local = selected.get(i);
      if (local !== undefined) return local;
      const layout = this.deriver.derive(substitute(m.type, expr.args));
      bound.payloadSize = Math.max(bound.payloadSize, layout.size);
      const discriminant = convertDiscriminant(m.discriminant ?? 0n, tagCode, messages, -1);
      return { name: m.name, discriminant, payloadOffset: payloads?.[i] as number, layout };
    });
  }

  #padded(bound: PaddedLayout, expr: Apply, instance: Instance): void {
    checkPaddedShape(expr.definition);
    const count = expr.args[1];
    if (count?.kind !== "literal" || count.value !== BigInt(bound.padding)) {
      fail("Padded const argument differs from the schema");
    }
    bound.value = this.bind(bound.value, expr.args[0] as TypeArg);
    const offsets = instance.fieldOffsets ?? [];
    if (offsets[0] !== 0 || offsets[1] !== bound.value.size)
      fail("Padded instance has invalid value/padding offsets");
  }

  #reference(bound: ReferenceLayout, expr: Apply, instance: Instance): void {
    checkReferenceShape(expr.definition);
    const problem = referenceInstanceProblem(bound.nominalName, instance);
    if (problem === "size") fail("reference instance must be size 16, alignment 8");
    if (problem === "offsets") fail("reference word offsets are invalid");
    const relative = bound.nominalName.startsWith("Relative");
    if (relative) {
      const marker = expr.args[expr.args.length - 1];
      const wanted = ENDIAN_MARKERS[bound.metadataByteOrder];
      if (marker?.kind !== "intrinsic" || marker.code !== wanted) {
        fail(`expected intrinsic 0x${wanted.toString(16)}`);
      }
    }
    if (bound.target !== null) bound.target = this.bind(bound.target, expr.args[0] as TypeArg);
  }
}

/**
 * "exact" (what compileParser uses): names, order, counts and discriminants must match. "partial": local
 * members are found by name, the peer may have more, and its discriminants are taken as they are.
 */
export type BindingMode = "exact" | "partial";

/** The local layout with the peer's sizes, alignments and offsets; the same record ids, not canonical. */
export function bindTypeLayout(
  local: LayoutRegistry,
  blob: ParsedTypeLayout,
  mode: BindingMode = "exact",
): LayoutRegistry {
  let nextId = local.layouts.length;
  const binder = new Binder(blob, mode, () => nextId++);
  const root = binder.bind(local.root, blob.root.expr);
  const layouts = [
    ...local.layouts.map((record) => binder.records.get(record) ?? record),
    ...binder.deriver.created,
  ];
  for (const record of layouts) {
    if ((record.kind === "element-ref" || record.kind === "slice-ref") && record.target !== null) {
      record.targetSize = record.target.size;
      record.targetStride = record.target.size;
      record.targetAlignment = record.target.alignment;
    }
  }
  return freezeRegistry({ root, layouts, canonical: false });
}
