import type { ByteOrder, ScalarType } from "../schema/types";

interface RecordBase {
  readonly id: number;
  size: number;
  alignment: number;
}

/** A scalar record carries the scalar's own fields. */
export interface ScalarLayout extends RecordBase, Omit<ScalarType, "kind" | "split"> {
  readonly kind: "scalar";
}

export interface UnitLayout extends RecordBase {
  readonly kind: "unit";
}

export interface FieldLayout {
  readonly name: string;
  offset: number;
  layout: Layout;
}

export interface StructLayout extends RecordBase {
  readonly kind: "struct";
  readonly stableName: string;
  fields: FieldLayout[];
  readonly tuple: boolean;
  readonly strict: boolean;
  readonly pooledString: boolean;
  readonly pooledRoot: boolean;
  logicalRoot: Layout | null;
  /** Partial binding: every member of the peer's struct in its order, for validation. */
  remoteFields?: FieldLayout[];
}

export interface VariantLayout {
  readonly name: string;
  readonly discriminant: bigint;
  payloadOffset: number;
  layout: Layout;
}

export interface EnumLayout extends RecordBase {
  readonly kind: "enum";
  readonly stableName: string;
  tag: ScalarLayout;
  tagOffset: number;
  payloadSize: number;
  variants: VariantLayout[];
  /** Partial binding: every variant of the peer's enum, for validation; unknown tags read as "Unknown". */
  remoteVariants?: VariantLayout[];
}

export interface PaddedLayout extends RecordBase {
  readonly kind: "padded";
  value: Layout;
  readonly padding: number;
}

export type ReferenceKind = "string-ref" | "element-ref" | "slice-ref";

export interface ReferenceLayout extends RecordBase {
  readonly kind: ReferenceKind;
  readonly metadataByteOrder: ByteOrder;
  readonly nominalName: string;
  target: Layout | null;
  targetSize: number;
  targetAlignment: number;
  targetStride: number;
  readonly pooledRootPool: "bytes" | false;
  readonly byteSlice: boolean;
}

/** A fixed array; only layouts derived from a peer description have them. */
export interface ArrayLayout extends RecordBase {
  readonly kind: "array";
  element: Layout;
  readonly length: number;
  stride: number;
}

/** Raw padding bytes; only layouts derived from a peer description have them. */
export interface RawPaddingLayout extends RecordBase {
  readonly kind: "raw-padding";
  readonly length: number;
}

export type Layout =
  | ScalarLayout
  | UnitLayout
  | StructLayout
  | EnumLayout
  | PaddedLayout
  | ReferenceLayout
  | ArrayLayout
  | RawPaddingLayout;

/** Every physical record of one schema, numbered in creation order. */
export interface LayoutRegistry {
  readonly root: Layout;
  readonly layouts: readonly Layout[];
  /** True for a local layout, false for one bound to a peer description. */
  readonly canonical: boolean;
}
