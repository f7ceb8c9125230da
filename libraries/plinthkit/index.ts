// foundations: cache, decimals, locales
export { bigintCodec, splitI64Codec } from "./utils/fixed-decimal-codec";
export type { FixedDecimalCodec, SplitInt64 } from "./utils/fixed-decimal-codec";
export { createFixedDecimalFormatter, parseFixedDecimal } from "./utils/fixed-decimal-formatter";
export type { FixedDecimalFormatter, FixedDecimalFormatterOptions } from "./utils/fixed-decimal-formatter";
