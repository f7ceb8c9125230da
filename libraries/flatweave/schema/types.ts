export type ByteOrder = "message" | "little" | "big" | "producer-native";
export type ScalarCode =
  | "u8"
  | "i8"
  | "u16"
  | "i16"
  | "u32"
  | "i32"
  | "u64"
  | "i64"
  | "u128"
  | "i128"
  | "f32"
  | "f64"
  | "bool"
  | "char";
export type ScalarRepresentation = "value" | "split-u32";

export interface ScalarType {
  readonly kind: "scalar";
  readonly code: ScalarCode;
  readonly byteOrder: ByteOrder;
  readonly intrinsicCode: number;
  readonly integer: boolean;
  readonly signed: boolean;
  readonly representation: ScalarRepresentation;
  /** The same type read and written as a {@link SplitInt64}; present on 64-bit integer entries. */
  readonly split?: ScalarType;
}

export interface UnitType {
  readonly kind: "unit";
  readonly intrinsicCode: 13;
}

export type FieldMap = Record<string, SchemaType>;

export interface StructType {
  readonly kind: "struct";
  readonly stableName: string;
  /** The object passed to the builder; it may be filled after the call. */
  readonly fields: FieldMap | undefined;
  readonly minimumAlignment: number;
  readonly strict: boolean;
  readonly pooledString?: true;
  readonly pooledRoot?: true;
  readonly logicalRoot?: SchemaType;
}

export type Discriminant = number | bigint;

export interface EnumVariant {
  readonly discriminant: Discriminant;
  readonly type: SchemaType;
}

export interface EnumType {
  readonly kind: "enum";
  readonly stableName: string;
  readonly tag: ScalarType;
  readonly variants: Readonly<Record<string, EnumVariant>>;
  readonly minimumAlignment: number;
}

export interface LazyType {
  readonly kind: "lazy";
  readonly get: () => SchemaType;
}

export interface StringRefType {
  readonly kind: "string-ref";
  readonly metadataByteOrder: ByteOrder;
  readonly nominalName: "StrRef" | "RelativeStrRef";
  /** Set only on the string pool of a pooled root. */
  readonly pooledRootPool?: true;
}

export interface ElementRefType {
  readonly kind: "element-ref";
  readonly target: SchemaType;
  readonly metadataByteOrder: ByteOrder;
  readonly nominalName: "ElRef" | "RelativeElRef";
}

export interface SliceRefType {
  readonly kind: "slice-ref";
  readonly target: SchemaType;
  readonly metadataByteOrder: ByteOrder;
  readonly nominalName: "SliceRef" | "RelativeSliceRef";
}

export interface PaddedType {
  readonly kind: "padded";
  readonly value: SchemaType;
  readonly padding: number;
}

export type SchemaType =
  | ScalarType
  | UnitType
  | StructType
  | EnumType
  | LazyType
  | StringRefType
  | ElementRefType
  | SliceRefType
  | PaddedType;

/** A 64-bit integer carried as two unsigned 32-bit words. */
export interface SplitInt64 {
  readonly upper: number;
  readonly lower: number;
}

/** An enum value as written and as enum views present it. */
export interface EnumValue<TValue = unknown> {
  readonly variant: string;
  readonly value?: TValue;
}
