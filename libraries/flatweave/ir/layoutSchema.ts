import { schemaError } from "../errors";
import { SCALAR_INFO } from "../schema/scalars";
import type { EnumType, ScalarType, SchemaType, StructType } from "../schema/types";
import { alignUp, checkedAdd, isPowerOfTwo } from "./checkedMath";
import type {
  EnumLayout,
  Layout,
  LayoutRegistry,
  PaddedLayout,
  ReferenceLayout,
  ScalarLayout,
  StructLayout,
  VariantLayout,
} from "./types";

type Concrete = Exclude<SchemaType, { kind: "lazy" }>;

function resolveLazy(node: SchemaType): Concrete {
  const seen = new Set<SchemaType>();
  let current = node;
  while (current.kind === "lazy") {
    if (seen.has(current)) throw schemaError("lazy schema cycle has no concrete declaration");
    seen.add(current);
    current = current.get();
  }
  return current;
}

/** The discriminant as a big integer, checked against the tag's range. */
export function enumDiscriminant(
  value: number | bigint,
  tag: { code: ScalarType["code"]; signed: boolean },
): bigint {
  if (typeof value === "number" && !Number.isSafeInteger(value)) {
    throw schemaError("enum discriminant number must be a safe integer; use bigint otherwise");
  }
  if (typeof value !== "number" && typeof value !== "bigint") {
    throw schemaError("enum discriminant number must be a safe integer; use bigint otherwise");
  }
  const d = BigInt(value);
  const bits = BigInt(SCALAR_INFO[tag.code].size * 8);
  if (tag.signed) {
    const half = 1n << (bits - 1n);
    if (d < -half || d >= half) throw schemaError("signed enum discriminant is out of range");
  } else if (d < 0n || d >= 1n << bits) {
    throw schemaError("unsigned enum discriminant is out of range");
  }
  return d;
}

class Layouter {
  readonly layouts: Layout[] = [];
  readonly #records = new Map<Concrete, Layout>();
  readonly #inProgress = new Set<Concrete>();
  readonly #references: ReferenceLayout[] = [];

  lay(node: SchemaType, throughReference: boolean): Layout {
    const concrete = resolveLazy(node);
    const existing = this.#records.get(concrete);
    if (this.#inProgress.has(concrete) && !throughReference) {
      throw schemaError("inline recursion has infinite physical size");
    }
    if (existing !== undefined) return existing;
    if (this.#inProgress.has(concrete)) throw schemaError("inline recursion has infinite physical size");
    this.#inProgress.add(concrete);
    const record = this.#build(concrete);
    this.#inProgress.delete(concrete);
    return record;
  }

  #register<T extends Layout>(node: Concrete, record: T): T {
    this.layouts.push(record);
    this.#records.set(node, record);
    return record;
  }

  #nextId(): number {
    return this.layouts.length;
  }

  #build(node: Concrete): Layout {
    switch (node.kind) {
      case "unit":
        return this.#register(node, { id: this.#nextId(), kind: "unit", size: 0, alignment: 1 });
      case "scalar":
        return this.#register(node, this.#scalar(node));
      case "padded": {
        // Registered before its value so a reference back to it finds the record.
        const record = this.#register<PaddedLayout>(node, {
          id: this.#nextId(),
          kind: "padded",
          size: 0,
          alignment: 1,
          value: null as unknown as Layout,
          padding: node.padding,
        });
        const value = this.lay(node.value, false);
        record.value = value;
        record.alignment = value.alignment;
        record.size = alignUp(
          checkedAdd(value.size, node.padding, "padded size"),
          value.alignment,
          "padded size",
        );
        return record;
      }
      case "string-ref":
        return this.#register(node, {
          id: this.#nextId(),
          kind: "string-ref",
          size: 16,
          alignment: 8,
          metadataByteOrder: node.metadataByteOrder,
          nominalName: node.nominalName,
          target: null,
          targetSize: 1,
          targetAlignment: 1,
          targetStride: 1,
          pooledRootPool: node.pooledRootPool === true ? "bytes" : false,
          byteSlice: false,
        });
      case "element-ref":
      case "slice-ref": {
        const target = resolveLazy(node.target);
        const record = this.#register<ReferenceLayout>(node, {
          id: this.#nextId(),
          kind: node.kind,
          size: 16,
          alignment: 8,
          metadataByteOrder: node.metadataByteOrder,
          nominalName: node.nominalName,
          target: null,
          targetSize: 0,
          targetAlignment: 1,
          targetStride: 0,
          pooledRootPool: false,
          byteSlice: node.kind === "slice-ref" && target.kind === "scalar" && target.code === "u8",
        });
        this.#references.push(record);
        record.target = this.lay(target, true);
        return record;
      }
      case "struct":
        return this.#struct(node);
      case "enum":
        return this.#enum(node);
    }
  }

  #scalar(node: ScalarType): ScalarLayout {
    const size = SCALAR_INFO[node.code].size;
    return {
      id: this.#nextId(),
      kind: "scalar",
      size,
      alignment: size,
      code: node.code,
      byteOrder: node.byteOrder,
      intrinsicCode: node.intrinsicCode,
      integer: node.integer,
      signed: node.signed,
      representation: node.representation,
    };
  }

  #struct(node: StructType): StructLayout {
    const name = node.stableName;
    if (!isPowerOfTwo(node.minimumAlignment)) throw schemaError(`${name} minimum alignment is invalid`);
    if (node.fields === undefined || node.fields === null) throw schemaError(`${name} is undefined`);
    const entries = Object.entries(node.fields);
    const record = this.#register<StructLayout>(node, {
      id: this.#nextId(),
      kind: "struct",
      size: 0,
      alignment: node.minimumAlignment,
      stableName: name,
      fields: [],
      tuple: entries.length > 0 && entries.every(([field], i) => field === String(i)),
      strict: node.strict,
      pooledString: node.pooledString === true,
      pooledRoot: node.pooledRoot === true,
      logicalRoot: null,
    });
    let end = 0;
    for (const [field, type] of entries) {
      const layout = this.lay(type, false);
      const offset = alignUp(end, layout.alignment, "record field end");
      if (node.strict && offset > end)
        throw schemaError(`strict struct ${name} has implicit padding before ${field}`);
      end = checkedAdd(offset, layout.size, "record field end");
      record.alignment = Math.max(record.alignment, layout.alignment);
      record.fields.push({ name: field, offset, layout });
    }
    record.size = alignUp(end, record.alignment, "record field end");
    if (node.strict && record.size > end)
      throw schemaError(`strict struct ${name} has implicit tail padding`);
    if (record.pooledRoot && node.logicalRoot !== undefined)
      record.logicalRoot = this.lay(node.logicalRoot, true);
    return record;
  }

  #enum(node: EnumType): EnumLayout {
    const name = node.stableName;
    if (!isPowerOfTwo(node.minimumAlignment)) throw schemaError(`${name} minimum alignment is invalid`);
    const tag = this.lay(node.tag, false) as ScalarLayout;
    const record = this.#register<EnumLayout>(node, {
      id: this.#nextId(),
      kind: "enum",
      size: 0,
      alignment: 1,
      stableName: name,
      tag,
      tagOffset: 0,
      payloadSize: 0,
      variants: [],
    });
    const seen = new Set<bigint>();
    let payloadAlignment = 1;
    let largest = 0;
    const variants: VariantLayout[] = [];
    for (const [variant, { discriminant, type }] of Object.entries(node.variants)) {
      const layout = this.lay(type, false);
      const d = enumDiscriminant(discriminant, tag);
      if (seen.has(d)) throw schemaError(`duplicate enum discriminant in ${name}`);
      seen.add(d);
      payloadAlignment = Math.max(payloadAlignment, layout.alignment);
      largest = Math.max(largest, layout.size);
      variants.push({ name: variant, discriminant: d, payloadOffset: 0, layout });
    }
    record.payloadSize = alignUp(largest, payloadAlignment);
    const payloadOffset = alignUp(tag.size, payloadAlignment);
    for (const v of variants) v.payloadOffset = payloadOffset;
    record.variants = variants;
    record.alignment = Math.max(node.minimumAlignment, tag.alignment, payloadAlignment);
    record.size = alignUp(
      checkedAdd(payloadOffset, record.payloadSize, "record field end"),
      record.alignment,
    );
    return record;
  }

  /** Recursive targets were incomplete when first reached; take their finished sizes now. */
  finishReferences(): void {
    for (const ref of this.#references) {
      const target = ref.target;
      if (target === null) continue;
      ref.targetSize = target.size;
      ref.targetStride = target.size;
      ref.targetAlignment = target.alignment;
    }
  }
}

/** Lays a schema out by the local rules; the records are frozen once every size is known. */
export function layoutSchema(root: SchemaType): LayoutRegistry {
  const layouter = new Layouter();
  const rootLayout = layouter.lay(root, false);
  layouter.finishReferences();
  return freezeRegistry({ root: rootLayout, layouts: layouter.layouts, canonical: true });
}

export function freezeRegistry(registry: LayoutRegistry): LayoutRegistry {
  for (const record of registry.layouts) {
    if (record.kind === "struct") record.fields.forEach((f) => Object.freeze(f));
    if (record.kind === "enum") record.variants.forEach((v) => Object.freeze(v));
    if (record.kind === "struct") Object.freeze(record.fields);
    if (record.kind === "enum") Object.freeze(record.variants);
    if (record.kind === "struct" && record.remoteFields !== undefined) Object.freeze(record.remoteFields);
    if (record.kind === "enum" && record.remoteVariants !== undefined) Object.freeze(record.remoteVariants);
    Object.freeze(record);
  }
  return Object.freeze({ ...registry, layouts: Object.freeze([...registry.layouts]) });
}

/** Limits every record must meet, after layout and after binding. */
export function checkLayoutLimits(registry: LayoutRegistry, maximumMessageBytes: number): void {
  for (const record of registry.layouts) {
    if (!Number.isSafeInteger(record.size) || record.size > maximumMessageBytes) {
      throw schemaError(`layout ${record.id} size exceeds the implementation limit`);
    }
    if (!isPowerOfTwo(record.alignment)) throw schemaError(`layout ${record.id} alignment is invalid`);
    if (record.size !== 0 && record.size % record.alignment !== 0) {
      throw schemaError(`layout ${record.id} size is not a multiple of alignment`);
    }
  }
}
