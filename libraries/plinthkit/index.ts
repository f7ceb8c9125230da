// foundations: theme, notifications, utilities, search, focus
export { loadGlobalStyle, loadLayoutClasses } from "./styles/global";
export { createNotificationService, defaultNotificationService, notify } from "./notifications/notifications";
export type {
  NotificationHandle,
  NotificationHostAttachment,
  NotificationOptions,
  NotificationService,
  NotificationType,
} from "./notifications/notification-service";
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
export { createSearchIndex, joinedParts, MAX_SEARCH_ROWS, partText } from "./utils/search-index";
export type { SearchIndex, SearchIndexOptions, TextParts } from "./utils/search-index";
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
export { focusNextElement, isVisibleFocusable, tabbableElements } from "./focus/focus-navigation";
export { focusTrap } from "./focus/focus-trap";
export type { FocusTrapOptions } from "./focus/focus-trap";
export { preventScroll } from "./scroll-lock/prevent-scroll";
export type { PreventScrollOptions } from "./scroll-lock/prevent-scroll";
export type { MaybeAccessor } from "./utils/maybe-accessor";
// foundations: cache, decimals, locales
export { bigintCodec, splitI64Codec } from "./decimals/fixed-decimal-codec";
export type { FixedDecimalCodec, SplitInt64 } from "./decimals/fixed-decimal-codec";
export { createFixedDecimalFormatter, parseFixedDecimal } from "./decimals/fixed-decimal-formatter";
export type { FixedDecimalFormatter, FixedDecimalFormatterOptions } from "./decimals/fixed-decimal-formatter";
export {
  daysInMonth,
  isPackedDateEmpty,
  packDate,
  packedDateDay,
  packedDateMonth,
  packedDateYear,
  packedToday,
  weekdayOf,
} from "./dates/packed-date";
export type { PackedDate } from "./dates/packed-date";
export { formatDateParts, formatDateText } from "./locales/date-text";
export type { DateFieldOrder } from "./locales/date-text";
export { enUSMessages } from "./locales/en-US";
export { itITMessages } from "./locales/it-IT";
export type { LocaleMessages } from "./locales/locale-messages";
export { createLocaleFormatters } from "./locales/locale-formatters";
export type { LocaleFormatters } from "./locales/locale-formatters";
export { LocaleProvider, useFormatters, useMessages } from "./locales/LocaleProvider";
export type { LocaleProviderProps } from "./locales/LocaleProvider";
export { hashQueryKey } from "./query/query-key";
export type { QueryKey } from "./query/query-key";
export { QueryClient } from "./query/query-client";
export { createQueryClient } from "./query/create-query-client";
export { QueryClientProvider, useQueryClient } from "./query/QueryClientProvider";
export type { QueryClientProviderProps } from "./query/QueryClientProvider";
export { createQuery } from "./query/create-query";
export type { CreateQueryOptions, QueryResult } from "./query/create-query";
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
} from "./query/query-types";
// navigation and forms
export {
  CurrentWindowContext,
  useCurrentWindow,
  useWindowLayout,
  useWindowManager,
  WindowLayoutContext,
  WindowManagerContext,
} from "./navigation/window-contexts";
export { defineWindow } from "./navigation/defineWindow";
export type { WindowComponentProps, WindowDefinitionOptions, WindowTitle } from "./navigation/defineWindow";
export { runPrefetch } from "./navigation/runPrefetch";
export { PageLinkError } from "./navigation/PageLinkError";
export type { PageLinkErrorCode } from "./navigation/PageLinkError";
export type {
  SectionEntry,
  WindowBuilder,
  WindowHandle,
  WindowInstance,
  WindowLayout,
  WindowLayoutMode,
  WindowManagerApi,
  WindowManagerObject,
} from "./navigation/window-types";
export { createWindowManagerCore, flattenPages } from "./navigation/createWindowManagerCore";
export type { WindowManagerController, WindowManagerCoreProps } from "./navigation/createWindowManagerCore";
export { WindowManagerRoot } from "./navigation/WindowManagerRoot";
export type {
  WindowChromeProps,
  WindowManagerRenderer,
  WindowManagerRootProps,
} from "./navigation/WindowManagerRoot";
export { isBackAvailable, onBackAvailabilityChange, registerBackHandler } from "./navigation/back-registry";
export { createFormDataHandler } from "./components/forms/createFormDataHandler";
export type {
  FormCommit,
  FormCommitMode,
  FormDataHandler,
  FormDataHandlerOptions,
  FormField,
  FormValidate,
} from "./components/forms/form-data-handler-core";
export {
  Form,
  resolveFormField,
  useFormDataHandler,
  useFormValidator,
  ValidationBoundary,
} from "./components/forms/Form";
export type { FormProps } from "./components/forms/Form";
export type { FormFieldPath, FormPathSegment } from "./components/forms/form-path";
// layout, general components and overlays
export { OverlayHost } from "./components/overlay/OverlayHost";
export { OverlayHostContext, useOverlayHost } from "./components/overlay/overlay-context";
export type { OverlayHostApi, OverlayRegistration } from "./components/overlay/overlay-context";
export { defineOverlayEngine } from "./components/overlay/overlay-engine";
export type {
  AnyOverlaySession,
  OverlayDeactivationReason,
  OverlayEngine,
  OverlayEngineProps,
  OverlaySession,
} from "./components/overlay/overlay-engine";
export { createOverlayEnginePool } from "./components/overlay/overlay-engine-pool";
export type { OverlayEnginePool, OverlaySlotPayload } from "./components/overlay/overlay-engine-pool";
export type { OverlayLease, OverlaySlot } from "./components/overlay/overlay-instance-pool";
export type { OverlayPoolDiagnostics } from "./components/overlay/overlay-host-core";
export { createSharedOverlayPool, defineOverlay, useOverlay } from "./components/overlay/overlay-definition";
export type { OverlayDefinition, SharedOverlayPool } from "./components/overlay/overlay-definition";
export { RawFloatingElement } from "./components/display/RawFloatingElement";
export type { RawFloatingElementProps } from "./components/display/RawFloatingElement";
export { RawFloatingElementWrapper } from "./components/display/RawFloatingElementWrapper";
export type { RawFloatingElementWrapperProps } from "./components/display/RawFloatingElementWrapper";
export { FloatingSurface } from "./components/display/FloatingSurface";
export type { FloatingSurfaceProps } from "./components/display/FloatingSurface";
export type { FloatingSessionPayload } from "./components/display/floating-session";
export type { FloatingVisibleReason } from "./components/display/floating-controller";
export { FLOATING_STRATEGY, pointReference } from "./components/display/floating-placement";
export type { FloatingAnimation, FloatingStyle } from "./components/display/floating-placement";
export { createTextTooltipController } from "./components/display/text-tooltip";
export type { TextTooltipController, TextTooltipSource } from "./components/display/text-tooltip";
export { ViewportProvider, useViewport } from "./components/layout/ViewportProvider";
export type {
  ViewportContextValue,
  ViewportMode,
  ViewportProviderProps,
} from "./components/layout/ViewportProvider";
export {
  measureViewport,
  safeAreaStyle,
  validateViewportMetrics,
} from "./components/layout/viewport-metrics";
export type { SafeAreaInsets, ViewportMetrics } from "./components/layout/viewport-metrics";
export { Foreground } from "./components/layout/Foreground";
export type { ForegroundProps } from "./components/layout/Foreground";
export { createScrollController } from "./components/layout/scroll-controller";
export { ARROW_STEP, MIN_THUMB_SIZE, PAGE_STEP } from "./components/layout/scroll-metrics";
export type { ScrollController, ScrollControllerOptions } from "./components/layout/scroll-controller";
export { ScrollArea } from "./components/layout/ScrollArea";
export type { ScrollAreaProps } from "./components/layout/ScrollArea";
export { ScrollViewportContext, useScrollViewport } from "./components/layout/ScrollViewportContext";
export { Button, IconButton } from "./components/general/Button";
export type {
  ButtonBorder,
  ButtonColor,
  ButtonIconSize,
  ButtonProps,
  ButtonSize,
  ButtonVariant,
} from "./components/general/Button";
export { ActionButton } from "./components/general/ActionButton";
export type { ActionButtonProps } from "./components/general/ActionButton";
export { LoadingSpinner } from "./components/general/LoadingSpinner";
export type { LoadingSpinnerProps, PaletteColor } from "./components/general/LoadingSpinner";
export { Page, PageSurface } from "./navigation/Page";
export type { PagePrimaryAction, PageProps, PageSurfaceProps } from "./navigation/Page";
export { Card, PageActions, PageSection } from "./components/general/PageSection";
export type { PageActionsProps, PageSectionProps } from "./components/general/PageSection";
export { ScrollRail } from "./components/layout/ScrollRail";
export type { ScrollRailMeasure, ScrollRailProps } from "./components/layout/ScrollRail";
export { ProgressBar } from "./components/general/ProgressBar";
export type { ProgressBarProps } from "./components/general/ProgressBar";
export { Accordion } from "./components/general/Accordion";
export type { AccordionProps } from "./components/general/Accordion";
export { PLACEMENT_STEP_ORDER, placementMiddleware } from "./components/display/placement-middleware";
export type { PlacementSteps } from "./components/display/placement-middleware";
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
// popups, toasts, menus and tabs
export { AlertBox, TOAST_FADE_OUT_MS } from "./components/popups/AlertBox";
export { NotificationHost } from "./components/popups/NotificationHost";
export type { NotificationHostProps } from "./components/popups/NotificationHost";
export { ApplicationHost } from "./components/popups/ApplicationHost";
export type { ApplicationHostProps } from "./components/popups/ApplicationHost";
export { Popup } from "./components/popups/Popup";
export type { PopupContentLifetime, PopupProps, PopupSize } from "./components/popups/Popup";
export { Dialog } from "./components/popups/Dialog";
export type { DialogProps } from "./components/popups/Dialog";
export { Popconfirm } from "./components/popups/Popconfirm";
export type { PopconfirmProps } from "./components/popups/Popconfirm";
export { DeleteConfirm } from "./components/popups/DeleteConfirm";
export type { DeleteConfirmProps } from "./components/popups/DeleteConfirm";
export { popconfirmEngine } from "./components/popups/popconfirm-engine";
export type { PopoverIconColor, PopoverSource } from "./components/popups/popconfirm-engine";
export { tooltipEngine } from "./components/popups/tooltip-engine";
export { TooltipArrow } from "./components/popups/TooltipArrow";
export { Menu, MenuTrigger } from "./components/menus/Menu";
export type { MenuProps, MenuTriggerProps } from "./components/menus/Menu";
export { MenuContent } from "./components/menus/MenuContent";
export type { MenuContentProps } from "./components/menus/MenuContent";
export { MenuItem } from "./components/menus/MenuItem";
export type { MenuItemProps } from "./components/menus/MenuItem";
export { TYPEAHEAD_RESET_MS } from "./components/menus/menu-typeahead";
export { Tabs } from "./components/tabs/Tabs";
export type { TabsProps } from "./components/tabs/Tabs";
export type { TabLabels } from "./components/tabs/tab-selection";
export { SlideView } from "./components/tabs/SlideView";
export type { SlidePane, SlideViewProps } from "./components/tabs/SlideView";
// inputs and dates
export { assertSingleInputAuthority } from "./components/inputs/input-authority";
export { createInputEditor } from "./components/inputs/input-editor";
export type {
  InputCheckState,
  InputEditor,
  InputEditorOptions,
  InputElement,
  InputFormatter,
} from "./components/inputs/input-editor";
export { isUtf8TextView, toDisplayText, toText } from "./components/inputs/text-values";
export type { Utf8TextView } from "./components/inputs/text-values";
export { Field } from "./components/inputs/Field";
export type { FieldProps } from "./components/inputs/Field";
export { TextInput } from "./components/inputs/TextInput";
export type { ExternalInputEditor, TextInputProps } from "./components/inputs/TextInput";
export { InputText } from "./components/inputs/InputText";
export type { InputTextProps, TextValue } from "./components/inputs/InputText";
export { InputNumber } from "./components/inputs/InputNumber";
export { createNumberFormatter } from "./components/inputs/number-formatter";
export type { InputNumberProps } from "./components/inputs/InputNumber";
export { FixedDecimalInput } from "./components/inputs/FixedDecimalInput";
export type { FixedDecimalInputProps } from "./components/inputs/FixedDecimalInput";
export { InputTextArea } from "./components/inputs/InputTextArea";
export type { InputTextAreaProps } from "./components/inputs/InputTextArea";
export { InputCheckbox, nextCheckboxValue } from "./components/inputs/InputCheckbox";
export type { CheckboxValue, InputCheckboxProps } from "./components/inputs/InputCheckbox";
export { InputDate } from "./components/date/InputDate";
export type { InputDateProps } from "./components/date/InputDate";
export { InputDatePicker } from "./components/date/InputDatePicker";
export type { DatePickerController, InputDatePickerProps } from "./components/date/InputDatePicker";
export type { DateValueProps } from "./components/date/date-value-props";
export { createCollectionEditor } from "./components/forms/form-collection-editor";
export type {
  CellDraft,
  CellEditor,
  CellState,
  CollectionEditor,
  CollectionEditorHooks,
  CollectionEditorOptions,
} from "./components/forms/form-collection-editor";
export { bindInputEditor } from "./components/inputs/bind-input-editor";
export { InputImage, matchesAccept } from "./components/inputs/InputImage";
export type { InputImageProps } from "./components/inputs/InputImage";
// tables
export { Table } from "./components/table/Table";
export type { TableProps } from "./components/table/Table";
export { VirtualTable } from "./components/table/VirtualTable";
export type { VirtualTableProps } from "./components/table/VirtualTable";
export { Pagination } from "./components/table/Pagination";
export type { PaginationProps } from "./components/table/Pagination";
export {
  isIndexInRange,
  positiveIntegerOption,
  virtualListWindowStart,
} from "./components/table/virtual-table-layout";
export type { VirtualTableSource } from "./components/table/virtual-table-layout";
export { createArrayReader, createReadonlyListReader } from "./components/table/table-data-reader";
export type { TableDataReader, TableRowSink } from "./components/table/table-data-reader";
export { COLUMN_CONTENT_ERROR, displayText } from "./components/table/table-column";
export type {
  ColumnDisplayProps,
  ExportKind,
  SortDirection,
  TableCellContext,
  TableColumn,
  TableColumns,
} from "./components/table/table-column";
export { TableHeader, TableMetric } from "./components/table/TableHeader";
export type { TableHeaderProps, TableMetricProps } from "./components/table/TableHeader";
export { TableSummary } from "./components/table/TableSummary";
export type { TableSummaryProps, TableTotal } from "./components/table/TableSummary";
export { TableExportBar } from "./components/table/TableExportBar";
export type { ExportCallbacks, TableExportBarProps } from "./components/table/TableExportBar";
// selects
export { InputSelect } from "./components/select/InputSelect";
export type { InputSelectProps } from "./components/select/InputSelect";
export { InputSelectSearch } from "./components/select/InputSelectSearch";
export type { RemoteSearchPage, RemoteSearchSource } from "./components/select/remote-search";
export type {
  InputSelectSearchProps,
  SearchRows,
  SearchSelectColumn,
} from "./components/select/InputSelectSearch";
export { InputMultilevelSelect } from "./components/select/InputMultilevelSelect";
export type { InputMultilevelSelectProps } from "./components/select/InputMultilevelSelect";
export { createColumnSearchIndex } from "./components/select/createColumnSearchIndex";
export { SelectionStatus } from "./components/select/SelectionStatus";
export type { SelectionStatusProps, SelectSourceState } from "./components/select/SelectionStatus";
export {
  searchSelectListEngine,
  searchSelectListPool,
  selectListEngine,
  selectListPool,
} from "./components/select/SelectionListPopup";
export type { SelectionListController, SelectionListOptions } from "./components/select/SelectionListPopup";
export { createSelectionListSession } from "./components/select/selection-list-session";
export type { SelectionListRequest, SelectionListSession } from "./components/select/selection-list-session";
export type {
  DisplayableText,
  SelectItemMode,
  SelectObjectItem,
  SelectPair,
} from "./components/select/select-items";
// sidebar and desktop frame
export { DesktopSidebar } from "./navigation/sidebar/DesktopSidebar";
export type { DesktopSidebarProps } from "./navigation/sidebar/DesktopSidebar";
export { SectionMenu } from "./navigation/sidebar/SectionMenu";
export type { SectionMenuProps } from "./navigation/sidebar/SectionMenu";
export { isSectionActive } from "./navigation/sidebar/section-active";
export { accountEntry } from "./navigation/sidebar/accountEntry";
export type { AccountEntryOptions } from "./navigation/sidebar/accountEntry";
export type { OpenSubmenu, SectionMenuPlacement } from "./navigation/sidebar/section-active";
export { DesktopWindowManager, desktopRenderer } from "./navigation/frame/DesktopWindowManager";
export type { DesktopWindowManagerProps } from "./navigation/frame/DesktopWindowManager";
export { DesktopChrome } from "./navigation/frame/DesktopChrome";
export { DesktopHeader } from "./navigation/frame/DesktopHeader";
export type { DesktopHeaderProps } from "./navigation/frame/DesktopHeader";
export { WindowTabs } from "./navigation/frame/WindowTabs";
export type { WindowTabsProps } from "./navigation/frame/WindowTabs";
export { ApplicationBrand } from "./navigation/frame/ApplicationBrand";
export type { ApplicationBrandProps } from "./navigation/frame/ApplicationBrand";
export { DesktopBackground } from "./navigation/frame/DesktopBackground";
export type { DesktopWindowControls, WindowControlAction } from "./navigation/frame/window-controls";
export { datePickerEngine } from "./components/date/date-picker-popup";
export type {
  DatePickerPayload,
  DatePickerPopupHandle,
  DatePickerSelection,
} from "./components/date/date-picker-popup";
