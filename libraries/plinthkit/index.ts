// foundations: cache, decimals, locales
export { bigintCodec, splitI64Codec } from "./utils/fixed-decimal-codec";
export type { FixedDecimalCodec, SplitInt64 } from "./utils/fixed-decimal-codec";
export { createFixedDecimalFormatter, parseFixedDecimal } from "./utils/fixed-decimal-formatter";
export type { FixedDecimalFormatter, FixedDecimalFormatterOptions } from "./utils/fixed-decimal-formatter";
export {
  isPackedDateEmpty,
  packDate,
  packedDateDay,
  packedDateMonth,
  packedDateYear,
  packedToday,
} from "./utils/packed-date";
export type { PackedDate } from "./utils/packed-date";
export { enUSMessages } from "./locales/en-US";
export { itITMessages } from "./locales/it-IT";
export type { LocaleMessages } from "./locales/locale-messages";
export { createLocaleFormatters } from "./locales/locale-formatters";
export type { LocaleFormatters } from "./locales/locale-formatters";
export { LocaleProvider, useFormatters, useMessages } from "./locales/LocaleProvider";
export type { LocaleProviderProps } from "./locales/LocaleProvider";
export { hashQueryKey } from "./utils/query-key";
export type { QueryKey } from "./utils/query-key";
export { QueryClient } from "./utils/query-client";
export { createQueryClient } from "./utils/create-query-client";
export { QueryClientProvider, useQueryClient } from "./utils/QueryClientProvider";
export type { QueryClientProviderProps } from "./utils/QueryClientProvider";
export { createQuery } from "./utils/create-query";
export type { CreateQueryOptions, QueryResult } from "./utils/create-query";
export type {
  QueryClientOptions,
  QueryDefinition,
  QueryFilter,
  QueryFunctionContext,
  QueryInvalidateOptions,
  QueryLease,
  QueryListener,
  QueryPredicateInput,
  QueryReactivity,
  QueryResponseOptions,
  QuerySetDataOptions,
  QuerySnapshot,
  QueryStatus,
} from "./utils/query-types";
