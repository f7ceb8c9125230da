// foundations: theme, notifications, utilities, search, focus
export { loadGlobalStyle } from "./styles/global";
export { createNotificationService, defaultNotificationService, notify } from "./utils/notifications";
export type {
  NotificationHandle,
  NotificationHostAttachment,
  NotificationOptions,
  NotificationService,
  NotificationType,
} from "./utils/notification-service";
export { createAction } from "./utils/action";
export type { Action } from "./utils/action";
export type { ActionOptions, ActionState } from "./utils/action-runner";
export { createDeferredValue, DEFAULT_PRESENTATION_DELAY } from "./utils/deferred-value";
export type { DeferredValue, PresentationDelay } from "./utils/deferred-value";
export { createScheduledTasks } from "./utils/scheduled-tasks";
export type { ScheduledTasks } from "./utils/scheduled-tasks";
export { KeepAlive, KeepAlivePortal, onMounted, useIsMounted } from "./utils/KeepAlive";
export type { KeepAliveLifetime, KeepAlivePortalProps } from "./utils/KeepAlive";
export { observeResize } from "./utils/observers";
export { remToPx } from "./utils/remToPx";
export { animationSpeedFast, animationSpeedMedium, readAnimationSpeed } from "./utils/animation-speed";
export { roundByDpr } from "./utils/round-by-dpr";
export { readonlyListFind, readonlyListFindIndex, readonlyListGet } from "./utils/readonly-list";
export type { ReadonlyList } from "./utils/readonly-list";
export { createSearchIndex, MAX_SEARCH_ROWS } from "./utils/search-index";
export type { SearchIndex, SearchIndexOptions } from "./utils/search-index";
export { createSelectionResource } from "./utils/selection-resource";
export type {
  SelectionResource,
  SelectionResourceOptions,
  SelectionRowState,
} from "./utils/selection-resource";
export { createHierarchyResource } from "./utils/hierarchy-resource";
export type { HierarchyResource, HierarchyResourceOptions } from "./utils/hierarchy-resource";
export {
  hasDismissHandlers,
  observeDocumentMouseDown,
  onDismissAvailabilityChange,
  registerDismissHandler,
} from "./utils/global-events";
export type { DismissHandler } from "./utils/dismiss-stack";
export { focusNextElement, isVisibleFocusable, tabbableElements } from "./utils/focus-navigation";
export { focusTrap } from "./utils/focus-trap";
export type { FocusTrapOptions } from "./utils/focus-trap";
export { preventScroll } from "./utils/prevent-scroll";
export type { PreventScrollOptions } from "./utils/prevent-scroll";
export type { MaybeAccessor } from "./utils/maybe-accessor";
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
// connection manager
export { connectionReducer, initialConnectionState } from "./connection/connection-state";
export type {
  ConnectionAction,
  ConnectionFailure,
  ConnectionFailureKind,
  ConnectionState,
} from "./connection/connection-state";
export {
  checkRetryDelay,
  defaultRetryPolicy,
  INVALID_DELAY_MESSAGE,
  RETRY_BASE_DELAY_MS,
  RETRY_MAX_DELAY_MS,
} from "./connection/retry-policy";
export type { RetryPolicy } from "./connection/retry-policy";
export { CLEANUP_FAILED_MESSAGE } from "./connection/connection-loop";
export type { ConnectionSession } from "./connection/connection-loop";
export { createConnection } from "./connection/create-connection";
export type { CacheOnReconnect, Connection, ConnectionOptions } from "./connection/create-connection";
export { CONNECTION_CONTEXT_MISSING, createTavixSolid } from "./connection/create-tavix-solid";
export type { ConnectionProviderProps, TavixQueryOptions, TavixSolid } from "./connection/create-tavix-solid";
