export { FlatweaveError, FlatweaveErrorCode } from "./errors";

export { scalars, unit } from "./schema/scalars";
export type { SplittableScalar } from "./schema/scalars";
export {
  structType,
  enumType,
  lazy,
  stringRef,
  elementRef,
  sliceRef,
  padded,
  pooledStr,
  pooledRoot,
} from "./schema/builders";
export type { StructOptions, EnumOptions } from "./schema/builders";
export type {
  ByteOrder,
  ScalarCode,
  ScalarRepresentation,
  ScalarType,
  UnitType,
  StructType,
  EnumType,
  EnumVariant,
  Discriminant,
  FieldMap,
  LazyType,
  StringRefType,
  ElementRefType,
  SliceRefType,
  PaddedType,
  SchemaType,
  SplitInt64,
  EnumValue,
} from "./schema/types";

export { layoutSchema } from "./ir/layoutSchema";
export type {
  Layout,
  LayoutRegistry,
  ScalarLayout,
  UnitLayout,
  StructLayout,
  FieldLayout,
  EnumLayout,
  VariantLayout,
  PaddedLayout,
  ReferenceLayout,
  ArrayLayout,
  RawPaddingLayout,
} from "./ir/types";

export { compileParser } from "./compiler/compileParser";
export type {
  Endian,
  ChunkFormat,
  ValidationMode,
  CodegenMode,
  ParserOptions,
  NormalizedParserOptions,
  ByteInput,
  ByteViews,
  TypeLayoutInput,
  ValueCursor,
  ParserSession,
  WriterSession,
  CompiledParser,
  EnumView,
  SequenceView,
} from "./compiler/types";

export { Utf8ViewImpl } from "./runtime/Utf8ViewImpl";
export type { TextRange } from "./runtime/Utf8ViewImpl";
export { PooledStr } from "./runtime/PooledStr";
export { DecodedStringPool } from "./runtime/DecodedStringPool";
export { releaseDecodedText } from "./runtime/readerRuntime";
