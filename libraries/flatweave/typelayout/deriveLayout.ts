import { typeLayoutError } from "../errors";
import type { Layout } from "../ir/types";
import { scalarByIntrinsic } from "../schema/scalars";
import type { ByteOrder } from "../schema/types";
import { convertDiscriminant } from "./checkInstances";
import { exprKey, substitute } from "./expressions";
import type { Instance, ParsedTypeLayout, TypeArg, TypeExpr } from "./types";

const MARKER_ORDERS: Readonly<Record<number, ByteOrder>> = {
  64: "message",
  65: "little",
  66: "big",
  67: "producer-native",
};
const REFERENCE_KINDS: Readonly<Record<string, "string-ref" | "element-ref" | "slice-ref">> = {
  StrRef: "string-ref",
  RelativeStrRef: "string-ref",
  ElRef: "element-ref",
  RelativeElRef: "element-ref",
  SliceRef: "slice-ref",
  RelativeSliceRef: "slice-ref",
};

/** Layout records for peer types the local schema does not name, so partial binding can validate them. */
export class LayoutDeriver {
  readonly #blob: ParsedTypeLayout;
  readonly #records = new Map<string, Layout>();
  readonly #next: () => number;
  readonly created: Layout[] = [];

  constructor(blob: ParsedTypeLayout, nextId: () => number) {
    this.#blob = blob;
    this.#next = nextId;
  }

  derive(expr: TypeArg): Layout {
    const key = exprKey(expr);
    const known = this.#records.get(key);
    if (known !== undefined) return known;
    const instance = this.#blob.instancesByKey.get(key);
    if (instance === undefined) throw typeLayoutError(`missing concrete instance ${key}`);
    const record = this.#shell(expr as TypeExpr, instance);
    this.#records.set(key, record);
    this.created.push(record);
    this.#fill(record, expr as TypeExpr, instance);
    return record;
  }

  #shell(expr: TypeExpr, instance: Instance): Layout {
    const base = { id: this.#next(), size: instance.size, alignment: instance.alignment };
    if (expr.kind === "intrinsic") {
      const scalar = scalarByIntrinsic(expr.code);
      if (scalar === undefined) return { ...base, kind: "unit" };
      const { code, byteOrder, intrinsicCode, integer, signed, representation } = scalar;
      return { ...base, kind: "scalar", code, byteOrder, intrinsicCode, integer, signed, representation };
    }
    if (expr.kind === "array") {
      const length = Number((expr.length as { value: bigint }).value);
      return {
        ...base,
        kind: "array",
        element: null as unknown as Layout,
        length,
        stride: instance.stride ?? 0,
      };
    }
    const apply = expr as Extract<TypeExpr, { kind: "apply" }>;
    const name = apply.definition.name;
    const referenceKind = REFERENCE_KINDS[name];
    if (referenceKind !== undefined) {
      const marker = apply.args[apply.args.length - 1];
      const relative = name.startsWith("Relative");
      const order =
        relative && marker?.kind === "intrinsic" ? (MARKER_ORDERS[marker.code] ?? "message") : "message";
      const target = referenceKind === "string-ref" ? undefined : apply.args[0];
      const byteSlice =
        referenceKind === "slice-ref" &&
        target?.kind === "intrinsic" &&
        target.code % 16 === 0 &&
        target.code < 64;
      return {
        ...base,
        kind: referenceKind,
        metadataByteOrder: order,
        nominalName: name,
        target: null,
        targetSize: 1,
        targetAlignment: 1,
        targetStride: 1,
        pooledRootPool: false,
        byteSlice,
      };
    }
    if (name === "Padded") {
      const padding = apply.args[1];
      return {
        ...base,
        kind: "padded",
        value: null as unknown as Layout,
        padding: Number(padding?.kind === "literal" ? padding.value : 0n),
      };
    }
    if (apply.definition.kind === "enum") {
      return {
        ...base,
        kind: "enum",
        stableName: name,
        tag: null as never,
        tagOffset: instance.tagOffset ?? 0,
        payloadSize: 0,
        variants: [],
      };
    }
    const members = apply.definition.members;
    return {
      ...base,
      kind: "struct",
      stableName: name,
      fields: [],
      tuple: members.length > 0 && members.every((m, i) => m.name === String(i)),
      strict: false,
      pooledString: name === "PooledStr",
      pooledRoot: false,
      logicalRoot: null,
    };
  }

  #fill(record: Layout, expr: TypeExpr, instance: Instance): void {
    if (record.kind === "array" && expr.kind === "array") record.element = this.derive(expr.element);
    if (expr.kind !== "apply") return;
    const args = expr.args;
    switch (record.kind) {
      case "string-ref":
        return;
      case "element-ref":
      case "slice-ref": {
        const target = this.derive(args[0] as TypeArg);
        record.target = target;
        record.targetSize = target.size;
        record.targetStride = target.size;
        record.targetAlignment = target.alignment;
        return;
      }
      case "padded":
        record.value = this.derive(args[0] as TypeArg);
        return;
      case "struct":
        record.fields = expr.definition.members.map((m, i) => ({
          name: m.name,
          offset: instance.fieldOffsets?.[i] ?? 0,
          layout: this.derive(substitute(m.type, args)),
        }));
        return;
      case "enum": {
        const tagExpr = substitute(expr.definition.tag as TypeExpr, args) as Extract<
          TypeExpr,
          { kind: "intrinsic" }
        >;
        record.tag = this.derive(tagExpr) as typeof record.tag;
        record.variants = expr.definition.members.map((m, i) => ({
          name: m.name,
          discriminant: convertDiscriminant(
            m.discriminant ?? 0n,
            tagExpr.code,
            { unsigned: "", signed: "" },
            -1,
          ),
          payloadOffset: instance.payloadOffsets?.[i] ?? 0,
          layout: this.derive(substitute(m.type, args)),
        }));
        record.payloadSize = Math.max(0, ...record.variants.map((v) => v.layout.size));
        return;
      }
      default:
        return;
    }
  }
}
