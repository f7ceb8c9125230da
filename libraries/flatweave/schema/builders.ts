import { schemaError } from "../errors";
import { scalars } from "./scalars";
import type {
  ByteOrder,
  ElementRefType,
  EnumType,
  EnumVariant,
  FieldMap,
  LazyType,
  PaddedType,
  ScalarType,
  SchemaType,
  SliceRefType,
  StringRefType,
  StructType,
} from "./types";

const MAX_STABLE_NAME_BYTES = 256;
const encoder = new TextEncoder();

function checkStableName(what: string, name: string): void {
  const bytes = typeof name === "string" ? encoder.encode(name).length : 0;
  if (bytes < 1 || bytes > MAX_STABLE_NAME_BYTES) {
    throw schemaError(`${what} stable name must encode to 1..256 UTF-8 bytes`);
  }
}

export interface StructOptions {
  /** @default 1 */
  readonly minimumAlignment?: number;
  /** Refuse implicit padding. @default false */
  readonly strict?: boolean;
}

/** A struct with ordered fields; the field map may be filled after the call. */
export function structType(
  stableName: string,
  fields: FieldMap | undefined,
  options: StructOptions = {},
): StructType {
  checkStableName("struct", stableName);
  return Object.freeze({
    kind: "struct",
    stableName,
    fields,
    minimumAlignment: options.minimumAlignment ?? 1,
    strict: options.strict ?? false,
  });
}

export interface EnumOptions {
  /** @default 1 */
  readonly minimumAlignment?: number;
}

/** An enum: a fixed integer tag and variants, each with its discriminant and payload type. */
export function enumType(
  stableName: string,
  tag: ScalarType,
  variants: Record<string, EnumVariant>,
  options: EnumOptions = {},
): EnumType {
  checkStableName("enum", stableName);
  if (tag === null || typeof tag !== "object" || tag.kind !== "scalar" || !tag.integer) {
    throw schemaError("enum tag must be a fixed integer scalar");
  }
  const frozen: Record<string, EnumVariant> = {};
  for (const [name, variant] of Object.entries(variants)) {
    frozen[name] = Object.freeze({ discriminant: variant.discriminant, type: variant.type });
  }
  return Object.freeze({
    kind: "enum",
    stableName,
    tag,
    variants: Object.freeze(frozen),
    minimumAlignment: options.minimumAlignment ?? 1,
  });
}

/** A node resolved at layout time, so types can name nodes declared later. */
export function lazy(get: () => SchemaType): LazyType {
  return Object.freeze({ kind: "lazy", get });
}

/** A UTF-8 string reference. */
export function stringRef(metadataByteOrder: ByteOrder = "message"): StringRefType {
  return Object.freeze({
    kind: "string-ref",
    metadataByteOrder,
    nominalName: metadataByteOrder === "message" ? "StrRef" : "RelativeStrRef",
  });
}

/** A reference to one out-of-line value of the target type. */
export function elementRef(target: SchemaType, metadataByteOrder: ByteOrder = "message"): ElementRefType {
  const nominalName = metadataByteOrder === "message" ? "ElRef" : "RelativeElRef";
  return Object.freeze({ kind: "element-ref", target, metadataByteOrder, nominalName });
}

/** A reference to a run of out-of-line values of the target type. */
export function sliceRef(target: SchemaType, metadataByteOrder: ByteOrder = "message"): SliceRefType {
  const nominalName = metadataByteOrder === "message" ? "SliceRef" : "RelativeSliceRef";
  return Object.freeze({ kind: "slice-ref", target, metadataByteOrder, nominalName });
}

/** The value followed by n padding bytes. */
export function padded(value: SchemaType, n: number): PaddedType {
  if (!Number.isSafeInteger(n) || n < 0)
    throw schemaError("padded byte count must be a non-negative safe integer");
  return Object.freeze({ kind: "padded", value, padding: n });
}

/** The "PooledStr" struct: a range of a pooled root's string pool in UTF-16 code units. */
export function pooledStr(): StructType {
  return Object.freeze({
    kind: "struct",
    stableName: "PooledStr",
    fields: { index: scalars.little.u32, len: scalars.little.u32 },
    minimumAlignment: 4,
    strict: true,
    pooledString: true,
  });
}

/** The envelope of table messages: one string pool and a reference to the logical root. */
export function pooledRoot(stableName: string, logicalRoot: SchemaType): StructType {
  checkStableName("pooled root", stableName);
  const pool: StringRefType = Object.freeze({
    kind: "string-ref",
    metadataByteOrder: "little",
    nominalName: "RelativeStrRef",
    pooledRootPool: true,
  });
  const stringPool: StructType = Object.freeze({
    kind: "struct",
    stableName: "PooledStringPool",
    fields: { bytes: pool },
    minimumAlignment: 8,
    strict: true,
  });
  return Object.freeze({
    kind: "struct",
    stableName,
    fields: { stringPool, root: elementRef(logicalRoot, "little") },
    minimumAlignment: 8,
    strict: true,
    pooledRoot: true,
    logicalRoot,
  });
}
